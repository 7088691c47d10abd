#pragma once

// One test of a folder's test program: its name and its own main.
struct QvnTestEntry
{
    const char *name;
    int (*main)(int, char **);
};

// The folder's tests, listed by the build.
extern const QvnTestEntry qvnTestEntries[];
extern const int qvnTestEntryCount;
