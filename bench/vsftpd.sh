# Sourced by the FTP benchmarks: a vsftpd serving a fresh folder on port 21 of one loopback
# address, anonymous with write access, stopped and removed on exit (kept with KEEP=1).
# Sets out (the scratch folder, also HOME), root (what the server serves; USB0 in it is
# writable) and ftpd (the server's process id).
# Usage: source bench/vsftpd.sh; start_vsftpd 127.0.0.9
start_vsftpd() {
  local addr=$1
  out=$(mktemp -d)
  chmod 755 "$out"
  export HOME=$out
  root=$out/root
  mkdir -p "$root/USB0" /var/run/vsftpd/empty
  chown ftp:ftp "$root/USB0"
  cat >"$out/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=$addr
listen_port=21
background=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root=$root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
allow_writeable_chroot=YES
pasv_enable=YES
secure_chroot_dir=/var/run/vsftpd/empty
xferlog_enable=NO
syslog_enable=NO
max_clients=0
max_per_ip=0
connect_from_port_20=NO
CONF
  /usr/sbin/vsftpd "$out/vsftpd.conf" &
  ftpd=$!
  trap 'kill "$ftpd" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$out"' EXIT
  for _ in $(seq 50); do
    curl -s "ftp://$addr/" >/dev/null && break
    sleep 0.1
  done
}
