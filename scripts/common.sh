# Shared by run.sh and test.sh (sourced from the repository root).
#
# Installing packages needs root, building does not. Under sudo the packages
# are installed first, and the script then runs again as the user who called
# sudo, so that the tree gets no files owned by root.
installdeps() {
    [ "${KORVEX_DEPS_DONE:-}" = 1 ] && return 0
    ./scripts/deps.sh
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        exec sudo -u "$SUDO_USER" env KORVEX_DEPS_DONE=1 PATH="$PATH" \
            DISPLAY="${DISPLAY:-}" XAUTHORITY="${XAUTHORITY:-}" BUILD_DIR="${BUILD_DIR:-}" \
            sh "./scripts/$(basename "$0")" "$@"
    fi
}
