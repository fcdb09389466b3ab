// An empty program: the start-up cost of the C++ run-time alone.
int main() { return 0; }
