/*
 * Move assignment releases its own module first and leaves `other` empty, so each handle keeps one
 * owner.
 */
#include "Library.h"

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Release();
        FHandle = other.FHandle;
        other.FHandle = 0;
    }
    return *this;
}
