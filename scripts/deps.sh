# Installs the Debian packages Brinmark needs to build, run and test.
# Sourced by run.sh and test.sh; quiet when nothing is missing.

BRINMARK_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config lld
    qt6-base-dev qt6-declarative-dev libqt6sql6-sqlite
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
    sqlite3 libsqlite3-dev
    unzip zip python3 libreoffice-calc-nogui zlib1g-dev poppler-utils libsodium-dev
    python3-aiosmtpd openssl
    libxml2-utils openjdk-17-jre-headless libsaxonhe-java
    qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qt6-translations-l10n
    xvfb xdotool openbox
)

brinmark_install_missing() {
    local missing=()
    for pkg in "${BRINMARK_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Builds into the folder $1; with a target $2, only that target and what it
# needs (the program alone, without the tests, benchmark and fuzz targets).
brinmark_build() {
    local dir="$1"
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$BRINMARK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    if [ $# -ge 2 ]; then
        cmake --build "$dir" -j "$(nproc)" --target "$2"
    else
        cmake --build "$dir" -j "$(nproc)"
    fi
}
