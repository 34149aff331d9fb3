#!/usr/bin/env bash
# The Debian packages as a machine gets them.
#   build      WORK BUILD_DIR                    cpack from the build tree into WORK/debs, dpkg -x into WORK/root
#   contents   WORK DEB_VERSION SRC_DIR QT_QML   control fields, Qt QML modules in Depends, desktop files, service
#   client     WORK VERSION SOURCE_DIR BUILD_DIR  the installed client: --version, --help, start-up offscreen
#   backoffice WORK VERSION                      the installed back office: --version, TLS helper, Access answered
#   lintian    WORK                              lintian finds no error
set -euo pipefail

mode=$1
work=$2
shift 2
root=$work/root
debs=$work/debs

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

deb_of() {
    local found=("$debs"/"$1"_*.deb)
    [ -f "${found[0]}" ] || fail "no $1 package in $debs"
    echo "${found[0]}"
}

case "$mode" in
build)
    build_dir=$1
    rm -rf "$work"
    mkdir -p "$debs" "$root"
    cpack --config "$build_dir/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack"; }
    for package in quenda quenda-backoffice; do
        dpkg -x "$(deb_of "$package")" "$root"
    done
    ls -l "$debs"/*.deb
    ;;

contents)
    deb_version=$1 src=$2 qt_qml=$3
    client=$(deb_of quenda)
    backoffice=$(deb_of quenda-backoffice)
    for deb in "$client" "$backoffice"; do
        [ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "$deb: version is not $deb_version"
        dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "$deb: no shared-library dependencies"
    done

    # Qt's QML modules are not linked libraries: every one the screens import must be in the client's Depends.
    depends=$(dpkg-deb -f "$client" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
    modules=$(grep -rhoE '^\s*import\s+Qt[A-Za-z0-9.]*' "$src" --include='*.qml' | awk '{print $2}' | sort -u)
    [ -n "$modules" ] || fail "no Qt QML imports found under $src"
    for module in $modules; do
        qmldir="$qt_qml/${module//.//}/qmldir"
        [ -f "$qmldir" ] || fail "QML module $module: $qmldir not found"
        owner=$(dpkg -S "$qmldir" | cut -d: -f1)
        grep -qx "$owner" <<<"$depends" || fail "QML module $module comes from $owner, which quenda does not depend on"
    done

    for size in 16 22 24 32 48 64 128 256 512; do
        [ -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/org.quenda.Quenda.png" ] || fail "no ${size}px icon"
    done
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$root/usr/share/applications/org.quenda.Quenda.desktop"
    fi
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$root/usr/share/metainfo/org.quenda.Quenda.metainfo.xml"
    fi
    grep -qx 'Exec=quenda' "$root/usr/share/applications/org.quenda.Quenda.desktop" || fail "desktop entry's Exec"

    # The service: the programs and the settings it names are in the packages.
    unit=$root/usr/lib/systemd/system/quenda-backoffice.service
    [ -f "$unit" ] || fail "no systemd unit"
    for key in ExecStartPre ExecStart EnvironmentFile; do
        path=$(sed -n "s/^$key=-\{0,1\}\([^ ]*\).*/\1/p" "$unit")
        [ -n "$path" ] && [ -e "$root$path" ] || fail "unit: $key names ${path:-nothing}, not in the packages"
    done
    grep -qx 'Restart=on-failure' "$unit" || fail "unit does not restart on failure"
    [ "$(grep -c '^StateDirectory=quenda-backoffice$' "$unit")" = 1 ] || fail "unit's data folder"
    conffiles=$(dpkg-deb --ctrl-tarfile "$backoffice" | tar -xO ./conffiles)
    grep -qx /etc/default/quenda-backoffice <<<"$conffiles" || fail "the settings are not a conffile"
    for conffile in $conffiles; do
        [ -f "$root$conffile" ] || fail "conffile $conffile is not in the package"
    done
    # A client on the back office's machine trusts the authority the service writes.
    data_dir=$(sed -n 's/^StateDirectory=/\/var\/lib\//p' "$unit")
    grep -qx "pos.tls.extra_ca_file=$data_dir/ca.pem" "$root/etc/xdg/Quenda/quenda.conf" ||
        fail "the machine-wide client preferences do not name $data_dir/ca.pem"
    ctrl=$work/control
    rm -rf "$ctrl" && dpkg-deb -e "$backoffice" "$ctrl"
    for script in postinst prerm postrm; do
        [ -x "$ctrl/$script" ] || fail "no $script"
        sh -n "$ctrl/$script"
    done
    # Removal keeps the data; only a purge deletes it.
    sed -n '/"\$1" = "purge"/,/^fi/p' "$ctrl/postrm" | grep -q 'rm -rf /var/lib/quenda-backoffice' ||
        fail "purge does not delete the data"
    [ "$(grep -v '^ *#' "$ctrl/postrm" | grep -c 'var/lib/quenda-backoffice')" = 1 ] ||
        fail "postrm touches the data outside purge"
    echo "contents: ok"
    ;;

client)
    version=$1 source_dir=$2 build_dir=$3
    program=$root/usr/bin/quenda
    [ -x "$program" ] || fail "no $program"
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)" = "quenda $version" ] || fail "--version"
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | grep -q -- '--extra-ca' || fail "--help"

    # Started as from the menu, in an empty home, from a folder that is not the build tree; the import trace shows
    # where every QML module came from.
    home=$work/client-home
    rm -rf "$home" && mkdir -p "$home/config-dirs"
    cd "$home"
    status=0
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_CONFIG_DIRS="$home/config-dirs" XDG_RUNTIME_DIR="$home" \
        QT_QPA_PLATFORM=offscreen QML_IMPORT_TRACE=1 \
        timeout 120 "$program" --screenshot "$home/startup.png" >"$home/out.log" 2>"$home/err.log" || status=$?
    [ "$status" = 0 ] || { tail -40 "$home/err.log"; fail "the installed client exited with $status"; }
    [ -s "$home/startup.png" ] || fail "no screenshot of the start-up screen"
    if grep -E 'is not installed|module ".*" plugin ".*" not found|could not be loaded|\.qml:[0-9]+' \
        "$home/err.log"; then
        fail "the installed client is missing QML modules or fonts"
    fi
    trace=$(<"$home/err.log")
    trace=${trace//"$work"/WORK}
    if grep -F -e "$build_dir" -e "$source_dir" <<<"$trace"; then
        fail "the installed client reads from the build or source tree"
    fi
    grep -q 'qrc:/Quenda' "$home/err.log" || fail "no import trace of the program's own modules"
    # Every QML module of the system that the start-up loaded, also those the screens do not name, comes from a
    # package the client depends on.
    depends=$(dpkg-deb -f "$(deb_of quenda)" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
    for qmldir in $(grep -oE '"/usr/lib/[^"]*/qmldir"' "$home/err.log" | tr -d '"' | sort -u); do
        owner=$(dpkg -S "$qmldir" | cut -d: -f1)
        grep -qx "$owner" <<<"$depends" || fail "$qmldir comes from $owner, which quenda does not depend on"
    done
    echo "client: ok"
    ;;

backoffice)
    version=$1
    program=$root/usr/bin/quenda-backoffice
    [ -x "$program" ] || fail "no $program"
    [ "$("$program" --version)" = "quenda-backoffice $version" ] || fail "--version"
    "$program" --help | grep -q -- '--data-dir' || fail "--help"
    [ -x "$root/usr/bin/escpos-render" ] || fail "no escpos-render"

    # First start as the service does it: the TLS helper names the machine as the terminals know it.
    data=$work/backoffice-data
    rm -rf "$data" && mkdir -p "$data"
    name=quenda-till.test
    TLS_NAMES="$name 192.0.2.7" "$root/usr/libexec/quenda-backoffice-tls" "$data" >/dev/null
    [ "$(stat -c %a "$data/ca.pem")" = 644 ] || fail "ca.pem is not readable by all"
    [ "$(stat -c %a "$data/server-key.pem")" = 600 ] || fail "the server key is readable by others"
    ca_before=$(sha256sum <"$data/ca.pem")

    log=$work/backoffice.log
    "$program" --data-dir "$data" --listen 127.0.0.1 --port 0 --seed demo >"$log" 2>&1 &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    port=""
    for _ in $(seq 1 600); do
        port=$(sed -n 's|^Listening on https://127.0.0.1:\([0-9]*\)/service.asmx$|\1|p' "$log")
        [ -n "$port" ] && break
        kill -0 $pid 2>/dev/null || { cat "$log"; fail "the installed back office stopped"; }
        sleep 0.1
    done
    [ -n "$port" ] || { cat "$log"; fail "the installed back office does not listen"; }
    [ "$(sha256sum <"$data/ca.pem")" = "$ca_before" ] || fail "the back office replaced the helper's authority"

    access() { # user password host
        printf '%s' "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Access xmlns=\"http://quenda.test/ws/\"><Username>$1</Username><Password>$2</Password><IP>linux:pos</IP><Programa>POS</Programa></Access></soap:Body></soap:Envelope>" |
            curl -sS --max-time 30 --cacert "$data/ca.pem" --resolve "$name:$port:127.0.0.1" \
                -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: http://quenda.test/ws/Access' \
                --data-binary @- "https://$3:$port/service.asmx"
    }
    for host in "$name" localhost; do
        answer=$(access Test vexa "$host") || fail "no TLS answer from $host"
        grep -qE '<Sessao>[^<[:space:]]+</Sessao>' <<<"$answer" || fail "Access as Test from $host: $answer"
    done
    answer=$(access Test wrong "$name") || fail "no TLS answer"
    if grep -qE '<Sessao>[^<[:space:]]+</Sessao>' <<<"$answer"; then fail "a wrong password opened a session"; fi
    echo "backoffice: ok"
    ;;

lintian)
    # Errors fail; warnings are either overridden in the packages (with the reason) or explained in the README.
    lintian --fail-on error --info "$(deb_of quenda)" "$(deb_of quenda-backoffice)"
    ;;

*)
    fail "unknown mode $mode"
    ;;
esac
