/* Preloaded into the test runs of the AddressSanitizer build (scripts/test.sh): libraries stay
 * loaded until the process ends, so that the leak report at the end can name the library of
 * every allocation. Mesa unloads its driver when the display closes, and the leaks of an unloaded
 * library show up as "<unknown module>", which no suppression can match. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
