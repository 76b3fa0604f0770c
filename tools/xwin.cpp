// X11 helper for the end-to-end tests. Placeholder.
int main() { return 0; }
