/* Sanitizer builds: libraries stay loaded until the program ends, so that
 * the leak report at exit can still name the library of every frame, and
 * the suppression list (lsan.supp) can match leaks that are not the
 * engine's. Linked into every program and test program of those builds;
 * an executable's definition takes the place of the C library's. */
int dlclose(void *handle);

int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
