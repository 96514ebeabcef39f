#include "FaultGuard.h"

// Faults stay fatal on Linux; see the header.
bool RunFaultGuarded(void (*fn)(void* context), void* context)
{
    fn(context);
    return true;
}
