#!/usr/bin/env bash
# The download's stream transfer against curl (stream_bench.cpp), both fetching one
# file from nginx on 127.0.0.1 into files beside it, alternated run by run.
# Not a test. Prints markdown tables.
#
#   bench/bili_download/run.sh [--build <folder>] [--mib 1024] [--runs 5] [--to <folder>]
#
# The server's file is in a temporary folder in /dev/shm (memory), served by nginx with
# sendfile, as a CDN would; the downloaded files go beside it, so that the disk plays no
# part, or into --to <folder> (e.g. on the disk, as a user's downloads do).
# VELMORA_BENCH_SHORT=1: a 64 MiB file, one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VELMORA_BUILD:-build}
mib=1024
runs=()
to=
[ "${VELMORA_BENCH_SHORT:-}" = 1 ] && mib=64
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --mib) mib="$2"; shift 2 ;;
    --runs) runs=(--runs "$2"); shift 2 ;;
    --to) to="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
bench="$build/src/bili_download/bench/bili_download_stream_bench"
if [ ! -x "$bench" ]; then
  echo "not built: $bench (bash scripts/build.sh)" >&2
  exit 1
fi
for tool in nginx curl node; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/install-deps.sh)" >&2; exit 1; }
done

dir=$(mktemp -d /dev/shm/velmora-download-bench.XXXXXX)
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
  if [ -n "$to" ]; then rm -rf "$to/velmora-download-bench"; fi
}
trap stop EXIT
mkdir -p "$dir/www" "$dir/out"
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
out="$dir/out"
[ -n "$to" ] && out="$to/velmora-download-bench"
"$bench" --url "$url" --out "$out" "${runs[@]}"
