// The main of a test folder's program: it runs the test it is started as (the name of the
// link it was started through), with the arguments as given, as that test's own program would.

#include <cstdio>
#include <cstring>

#include "TestRunner.h"

int main(int argc, char **argv)
{
    const char *self = argc > 0 ? argv[0] : "";
    if (const char *slash = std::strrchr(self, '/'))
        self = slash + 1;
    for (int i = 0; i < qvnTestEntryCount; ++i) {
        if (std::strcmp(self, qvnTestEntries[i].name) == 0)
            return qvnTestEntries[i].main(argc, argv);
    }
    std::fprintf(stderr, "%s: start one of the tests by its own name (the links beside this program):\n", self);
    for (int i = 0; i < qvnTestEntryCount; ++i)
        std::fprintf(stderr, "  %s\n", qvnTestEntries[i].name);
    return 2;
}
