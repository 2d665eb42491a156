// Compiles the precompiled GoogleTest headers that every test program reuses.
int main() {}
