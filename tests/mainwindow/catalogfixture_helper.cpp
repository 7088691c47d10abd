// The catalog tests' local-server fixtures, shared with the main window's tests.
#include "catalog/catalogfixture_helper.cpp"
