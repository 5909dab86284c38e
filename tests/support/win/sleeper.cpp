// trelin-test-sleeper: a program that only waits, so a test has a running executable of its own
// to detect and stop. It ends by itself after a minute with the exit code 3, which a termination
// (exit code 0) cannot be mistaken for.

#include <windows.h>

int main() {
    Sleep(60'000);
    return 3;
}
