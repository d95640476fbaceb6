#!/usr/bin/env bash
# A Bilibili download through the real program against curl (program_download.js), both
# fetching one file from nginx on 127.0.0.1, alternated run by run. Not a test. Prints
# markdown tables.
#
#   bench/bili_download/run.sh [--build <folder>] [--mib 1024] [--runs 5]
#
# The server's file is in a temporary folder in /dev/shm (memory), served by nginx with
# sendfile, as a CDN would; curl's file and the program's home, with its downloads
# folder, go beside it, so that the disk plays no part. Without a display it runs under
# Xvfb (bench/shared/program.sh). VELMORA_BENCH_SHORT=1: a 64 MiB file, one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/shared/program.sh "$0" "$@"
need_tools nginx curl node
mib=1024
runs=()
[ "${VELMORA_BENCH_SHORT:-}" = 1 ] && mib=64
set -- "${args[@]}"
while [ $# -gt 0 ]; do
  case "$1" in
    --mib) mib="$2"; shift 2 ;;
    --runs) runs=(--runs "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

dir=$(mktemp -d /dev/shm/velmora-download-bench.XXXXXX)
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap stop EXIT
mkdir -p "$dir/www" "$dir/home"
# nginx's worker reads the file as an unprivileged user.
chmod a+rx "$dir" "$dir/www"
head -c "$((mib * 1048576))" /dev/urandom >"$dir/www/video.m4s"
chmod a+r "$dir/www/video.m4s"
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $dir/tmp;
  proxy_temp_path $dir/tmp;
  fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp;
  scgi_temp_path $dir/tmp;
  sendfile on;
  tcp_nopush on;
  types { video/mp4 m4s; }
  server {
    listen 127.0.0.1:$port;
    root $dir/www;
  }
}
CONF
nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' &
server=$!
url="http://127.0.0.1:$port/video.m4s"
for _ in $(seq 100); do
  curl -sf -o /dev/null -I "$url" && break
  sleep 0.05
done
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; nginx $(nginx -v 2>&1 | sed 's/.*\///'), $(curl --version | head -1 | cut -d' ' -f1-2)"
echo
node bench/bili_download/program_download.js --url "$url" --home "$dir/home" "${runs[@]}"
