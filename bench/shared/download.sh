# Sourced by a download benchmark's script after bench/shared/program.sh: takes its options
# out of $args, "--mib <n>" (default 1024, 64 with VELMORA_BENCH_SHORT=1) into $mib and
# "--runs <n>" into the array $runs (for the script's node program), and offers
#   serve_file <file name>
# which makes a folder in /dev/shm ($dir, removed at exit with the server) holding
# www/<file name> of $mib MiB of random bytes, served by nginx on 127.0.0.1 with sendfile,
# as a CDN would; $url is its address. Whatever the benchmark writes beside it ($dir/...)
# is in memory too, so that the disk plays no part.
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
dir=
server=
stop_file_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  [ -z "$dir" ] || rm -rf "$dir"
}
trap stop_file_server EXIT

serve_file() {
  local name=$1 port
  dir=$(mktemp -d /dev/shm/velmora-download-bench.XXXXXX)
  mkdir -p "$dir/www"
  # nginx's worker reads the file as an unprivileged user.
  chmod a+rx "$dir" "$dir/www"
  head -c "$((mib * 1048576))" /dev/urandom >"$dir/www/$name"
  chmod a+r "$dir/www/$name"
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
  types { video/mp4 mp4 m4s; }
  server {
    listen 127.0.0.1:$port;
    root $dir/www;
  }
}
CONF
  nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' &
  server=$!
  url="http://127.0.0.1:$port/$name"
  local _
  for _ in $(seq 100); do
    curl -sf -o /dev/null -I "$url" && return 0
    sleep 0.05
  done
  echo "nginx did not answer at $url" >&2
  exit 1
}
