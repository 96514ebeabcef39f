// A program for the child-process tests: does what its first argument says.
//   cwd            prints its current folder
//   env NAME       prints the variable's value, or "<unset>"
//   say OUT ERR    prints OUT on standard output and ERR on standard error
//   echo           copies standard input to standard output until its end
//   stubborn       ignores SIGTERM (where there is one), then as echo
//   exit N         ends with exit code N
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Numbers.h"

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "cwd") {
        std::printf("%s\n", std::filesystem::current_path().string().c_str());
        return 0;
    }
    if (what == "env" && argc > 2) {
        const char* v = std::getenv(argv[2]);
        std::printf("%s\n", v != nullptr ? v : "<unset>");
        return 0;
    }
    if (what == "say" && argc > 3) {
        std::fprintf(stdout, "%s\n", argv[2]);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", argv[3]);
        return 0;
    }
    if (what == "stubborn" || what == "echo") {
#ifdef SIGTERM
        if (what == "stubborn")
            std::signal(SIGTERM, SIG_IGN);
#endif
        std::printf("ready\n");
        std::fflush(stdout);
        int c;
        while ((c = std::getchar()) != EOF) {
            std::putchar(c);
            std::fflush(stdout);
        }
        return 0;
    }
    int32_t code = 0;
    if (what == "exit" && argc > 2 && vl::ParseInt32(argv[2], code))
        return code;
    std::fprintf(stderr, "child_probe: unknown request\n");
    return 99;
}
