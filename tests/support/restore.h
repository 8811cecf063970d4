// Puts a global that a test changes back as it was when the scope ends,
// whichever way the test leaves it.
#ifndef KORVEX_TEST_RESTORE_H
#define KORVEX_TEST_RESTORE_H

namespace testsupport
{
    template<class T> struct restore
    {
        T &target;
        T saved;

        explicit restore(T &target) : target(target), saved(target) {}
        restore(T &target, const T &value) : target(target), saved(target) { target = value; }
        ~restore() { target = saved; }

        restore(const restore &) = delete;
        restore &operator=(const restore &) = delete;
    };
}

#endif
