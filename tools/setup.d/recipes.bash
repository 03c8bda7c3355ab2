# Cross-build recipes for tools/setup (sourced, not run): one build_<name> function
# per library, each installing into $DEPS/<triple> (include/, lib/ with static .a),
# and build_all, which fetches the Debian sources and runs the recipes in parallel
# lanes. Needs from tools/setup: DEPS CACHE HEADERS JOBS X64 X86 SOURCE_PACKAGES
# SRC_VERSION, apt_update_once, say, die.

WORK="$DEPS/work"
LOGS="$DEPS/logs"
SRC="$CACHE/src"
BUILD_TRIPLE="$(gcc -dumpmachine)"

# What each prefix must hold for the build to count as complete.
EXPECT_X64=(libprotobuf.a libprotobuf-lite.a libluajit.a libluabind.a libtinyxml.a
            libpugixml.a libogg.a libvorbis.a libvorbisfile.a libcurl.a
            libgtest.a libgtest_main.a libgmock.a libgmock_main.a)
EXPECT_X86=(libtinyxml.a libpugixml.a libgtest.a libgtest_main.a libgmock.a libgmock_main.a)

fetch_sources() {
  local pkg ver want=()
  mkdir -p "$SRC"
  for pkg in "${SOURCE_PACKAGES[@]}"; do
    ver="${SRC_VERSION[$pkg]}"
    [[ -f "$SRC/${pkg}_${ver#*:}.dsc" ]] || want+=("$pkg=$ver")
  done
  (( ${#want[@]} )) || return 0
  say "deps: fetching sources ${want[*]}"
  # The cache lives under a home _apt cannot enter; the download is checked
  # against the signed index either way.
  local fetch=(apt-get source --download-only -q -o APT::Sandbox::User=root "${want[@]}")
  if ! (cd "$SRC" && "${fetch[@]}") >"$LOGS/fetch.log" 2>&1; then
    apt_update_once
    (cd "$SRC" && "${fetch[@]}") >>"$LOGS/fetch.log" 2>&1 ||
      { tail -n 20 "$LOGS/fetch.log" >&2; die "apt-get source failed (log $LOGS/fetch.log)"; }
  fi
}

# unpack <package> <triple>: fresh patched Debian tree, path on stdout.
unpack() {
  local pkg="$1" triple="$2" ver="${SRC_VERSION[$1]}" dir="$WORK/$1-$2"
  rm -rf "$dir"
  dpkg-source -x "$SRC/${pkg}_${ver#*:}.dsc" "$dir" >&2
  printf '%s\n' "$dir"
}

write_toolchain() {
  local triple="$1" cpu="${1%%-*}"
  cat >"$WORK/toolchain-$triple.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $cpu)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_AR /usr/bin/$triple-ar)
set(CMAKE_RANLIB /usr/bin/$triple-ranlib)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $DEPS/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# cmake_build <source dir> <build dir> <triple> [cmake args...]
cmake_build() {
  local src="$1" bld="$2" triple="$3"; shift 3
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WORK/toolchain-$triple.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS/$triple" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-static \
    "$@"
  cmake --build "$bld" -j "$JOBS"
  cmake --install "$bld"
}

# configure_build <source dir> <triple> [configure args...]: configure and make
# in the tree; the caller installs.
configure_build() {
  local src="$1" triple="$2"; shift 2
  (cd "$src" && ./configure --build="$BUILD_TRIPLE" --host="$triple" \
      --prefix="$DEPS/$triple" --libdir="$DEPS/$triple/lib" \
      --disable-shared --enable-static --disable-dependency-tracking --disable-maintainer-mode \
      CC="$triple-gcc-posix" AR="$triple-ar" RANLIB="$triple-ranlib" CFLAGS="-O2" \
      PKG_CONFIG_LIBDIR="$DEPS/$triple/lib/pkgconfig" PKG_CONFIG_PATH= \
      "$@")
}

# ---------------------------------------------------------------------------

build_protobuf() {
  local triple="$1" src
  src="$(unpack protobuf "$triple")"
  cmake_build "$src" "$src/_build" "$triple" \
    -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_CONFORMANCE=OFF -Dprotobuf_BUILD_EXAMPLES=OFF \
    -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_LIBPROTOC=OFF \
    -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_INSTALL=ON
}

build_luajit() {
  local triple="$1" src p="$DEPS/$1"
  src="$(unpack luajit "$triple")"
  # CCDEBUG= undoes Debian's -g; BUILDMODE=static keeps LUA_BUILD_AS_DLL undefined.
  make -C "$src" -j "$JOBS" HOST_CC=gcc CROSS="$triple-" CC=gcc-posix \
    TARGET_SYS=Windows BUILDMODE=static CCDEBUG=
  install -m644 -t "$p/include" "$src"/src/{lua.h,lualib.h,lauxlib.h,luaconf.h,lua.hpp,luajit.h}
  install -m644 "$src/src/libluajit.a" "$p/lib/libluajit.a"
  # The renderer exports the Lua C API to its script modules by linking this file.
  { echo "EXPORTS"
    "$triple-nm" -g --defined-only "$p/lib/libluajit.a" |
      awk '$2 == "T" && $3 ~ /^(lua_|luaL_|luaopen_|luaJIT_)/ {print "    " $3}' | sort -u
  } >"$p/lib/luajit.def"
}

build_luabind() {
  local triple="$1" src p="$DEPS/$1" f
  src="$(unpack luabind "$triple")"
  # Upstream's CMake passes LUABIND_USE_CXX11 on the command line; we bake it into
  # build_information.hpp so that users cannot pick the auto_ptr ABI by accident.
  mkdir -p "$src/_gen/luabind"
  cat >"$src/_gen/luabind/build_information.hpp" <<'EOF'
// Options this static luabind was built with (LuaJIT as C, exceptions and error
// checking on, thread safe, C++11 smart pointers).
#ifndef LUABIND_BUILD_INFORMATION_HPP_INCLUDED
#define LUABIND_BUILD_INFORMATION_HPP_INCLUDED
#ifndef LUABIND_USE_CXX11
#define LUABIND_USE_CXX11 1
#endif
#endif
EOF
  # These headers test LUABIND_USE_CXX11 without including config.hpp first.
  for f in detail/has_get_pointer.hpp detail/instance_holder.hpp detail/make_instance.hpp \
           detail/constructor.hpp get_pointer.hpp function.hpp; do
    grep -q LUABIND_USE_CXX11 "$src/luabind/$f" || die "luabind/$f no longer tests LUABIND_USE_CXX11"
    sed -i '1i #include <luabind/build_information.hpp>' "$src/luabind/$f"
  done
  mkdir -p "$src/_obj"
  # shellcheck disable=SC2016 # the inner sh expands $0..$2
  (cd "$src" && printf '%s\n' src/*.cpp | xargs -P "$JOBS" -I{} sh -c \
    'exec "$0" -std=c++17 -O2 -DNDEBUG -I_gen -I. -isystem "$1" -I"$2" -c "{}" -o "_obj/$(basename "{}" .cpp).o"' \
    "$triple-g++-posix" "$HEADERS" "$p/include")
  rm -f "$p/lib/libluabind.a"
  "$triple-ar" rcs "$p/lib/libluabind.a" "$src"/_obj/*.o
  rm -rf "$p/include/luabind"
  (cd "$src" && find luabind -name '*.hpp' -exec install -D -m644 {} "$p/include/{}" \;)
  install -m644 "$src/_gen/luabind/build_information.hpp" "$p/include/luabind/"
}

build_tinyxml() {
  local triple="$1" src p="$DEPS/$1"
  src="$(unpack tinyxml "$triple")"
  # Debian's tinyxml.h already forces TIXML_USE_STL; -D keeps the build independent of that.
  printf '%s\n' tinyxml tinystr tinyxmlerror tinyxmlparser | xargs -P 4 -I{} \
    "$triple-g++-posix" -std=c++17 -O2 -DNDEBUG -DTIXML_USE_STL -c "$src/{}.cpp" -o "$src/{}.o"
  rm -f "$p/lib/libtinyxml.a"
  "$triple-ar" rcs "$p/lib/libtinyxml.a" "$src"/{tinyxml,tinystr,tinyxmlerror,tinyxmlparser}.o
  install -m644 -t "$p/include" "$src/tinyxml.h" "$src/tinystr.h"
}

build_pugixml() {
  local triple="$1" src
  src="$(unpack pugixml "$triple")"
  cmake_build "$src" "$src/_build" "$triple" -DPUGIXML_BUILD_TESTS=OFF
}

build_libogg() {
  local triple="$1" src
  src="$(unpack libogg "$triple")"
  configure_build "$src" "$triple"
  make -C "$src" -j "$JOBS"
  make -C "$src" install
}

build_libvorbis() {
  local triple="$1" src
  src="$(unpack libvorbis "$triple")"
  configure_build "$src" "$triple" --disable-docs --disable-examples --disable-oggtest
  make -C "$src/lib" -j "$JOBS"
  make -C "$src/lib" install
  make -C "$src/include" install
  make -C "$src" install-pkgconfigDATA
}

build_curl() {
  local triple="$1" src
  src="$(unpack curl "$triple")"
  # Debian's last two patches rename the library for its GnuTLS and NSS flavours.
  patch -d "$src" -R -p1 <"$src/debian/patches/99_nss.patch"
  patch -d "$src" -R -p1 <"$src/debian/patches/90_gnutls.patch"
  # Upstream's configure is used as shipped: Debian's configure.ac changes concern
  # GSS-API, LDAP and zsh only, and maintainer mode is off, so nothing regenerates.
  # HTTP stays in: Debian's backported header size limit has SMTP's reply reader
  # (pingpong.c) call Curl_bump_headersize, which lives in the HTTP code.
  # TLS comes from Windows' own Schannel, which checks certificates against the system's
  # roots or the CA file a caller names.
  configure_build "$src" "$triple" \
    --with-schannel --enable-sspi --without-zlib --without-brotli --without-zstd --without-libidn2 \
    --without-winidn --without-libpsl --without-libgsasl --without-libssh2 --without-libssh \
    --without-nghttp2 --without-ngtcp2 --without-nghttp3 --without-librtmp \
    --without-ca-bundle --without-ca-path \
    --disable-ldap --disable-ldaps --disable-ftp --disable-file --disable-dict \
    --disable-gopher --disable-imap --disable-pop3 --disable-mqtt --disable-rtsp --disable-smb \
    --disable-telnet --disable-tftp --disable-proxy --disable-cookies --disable-alt-svc \
    --disable-hsts --disable-doh --disable-netrc --disable-websockets --disable-manual \
    --disable-pthreads --enable-smtp --enable-threaded-resolver
  make -C "$src/lib" -j "$JOBS"
  make -C "$src/lib" install
  make -C "$src/include" install
  make -C "$src" install-pkgconfigDATA
}

build_googletest() {
  local triple="$1"
  cmake_build /usr/src/googletest "$WORK/googletest-$triple" "$triple" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF
}

# ---------------------------------------------------------------------------

# step <name> <triple>: runs build_<name> once per cache key, logging to $LOGS.
# Call it as a plain command, never under if, || or &&: there bash ignores errexit
# inside the recipe too, and a failed command would go unnoticed.
step() {
  local name="$1" triple="$2" stamp="$DEPS/$2/.stamps/$1" log="$LOGS/$1-$2.log" t0=$SECONDS rc
  if [[ -f "$stamp" ]]; then say "  done    $name ($triple, earlier run)"; return 0; fi
  set +e
  ( set -euo pipefail; "build_$name" "$triple" ) >"$log" 2>&1
  rc=$?
  set -e
  if (( rc == 0 )); then
    touch "$stamp"
    say "  built   $name ($triple) in $((SECONDS - t0)) s"
  else
    say "  FAILED  $name ($triple), log $log"
    printf '%s\n' "$log" >>"$LOGS/failed"
    return 1
  fi
}

build_all() {
  local t lane pids=() lanes=() failed=0 f i
  mkdir -p "$WORK" "$LOGS"
  : >"$LOGS/failed"
  for t in "$X64" "$X86"; do
    mkdir -p "$DEPS/$t/include" "$DEPS/$t/lib" "$DEPS/$t/.stamps"
    write_toolchain "$t"
  done
  fetch_sources

  # Chains hold the packages that need another one installed first. curl's
  # configure runs serially for over a minute and sets the pace, so the first
  # lane keeps full priority and the others yield to it.
  lanes=(
    "curl:$X64"
    "protobuf:$X64"
    "luajit:$X64 luabind:$X64"
    "libogg:$X64 libvorbis:$X64"
    "googletest:$X64"
    "googletest:$X86"
    "tinyxml:$X64 tinyxml:$X86 pugixml:$X64 pugixml:$X86"
  )
  for lane in "${lanes[@]}"; do
    (
      (( ${#pids[@]} == 0 )) || renice -n 10 -p "$BASHPID" >/dev/null
      for f in $lane; do step "${f%%:*}" "${f#*:}"; done
    ) &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do wait "${pids[$i]}" || failed=1; done

  if (( failed )); then
    while read -r f; do
      printf '\n==== tail of %s\n' "$f" >&2
      tail -n 30 "$f" >&2
    done <"$LOGS/failed"
    die "building the libraries failed"
  fi

  for f in "${EXPECT_X64[@]}"; do [[ -f "$DEPS/$X64/lib/$f" ]] || die "missing $DEPS/$X64/lib/$f"; done
  for f in "${EXPECT_X86[@]}"; do [[ -f "$DEPS/$X86/lib/$f" ]] || die "missing $DEPS/$X86/lib/$f"; done
  # libtool archives carry absolute paths and nothing a static link needs.
  find "$DEPS/$X64/lib" "$DEPS/$X86/lib" -maxdepth 1 -name '*.la' -delete
  rm -rf "$WORK"
}
