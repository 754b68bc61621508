/* The least an FTP client can do to store a file: log in anonymously, EPSV, STOR, then read
 * the file and send it 64 KiB at a time with blocking calls, and wait for the 226. No option
 * parsing, no progress, no checks of the path, no FEAT and no QUIT reply: the time it takes is
 * about what the server and the machine leave for any client, to set kelvo and curl beside.
 * Only for the benchmarks, against a local server.
 * Usage: ftp_bare ADDRESS LOCALFILE REMOTEPATH */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int control;
static char reply[4096];

static void die(const char *what) {
  fprintf(stderr, "ftp_bare: %s\n", what);
  exit(1);
}

/* Reads one reply (these servers answer these commands in one line) and checks its code. */
static void expect(const char *code) {
  size_t have = 0;
  while (have < 5 || reply[have - 1] != '\n') {
    ssize_t n = recv(control, reply + have, sizeof reply - 1 - have, 0);
    if (n <= 0 || have + (size_t)n >= sizeof reply - 1) die("no reply");
    have += (size_t)n;
  }
  reply[have] = '\0';
  if (strncmp(reply, code, 3) != 0) die(reply);
}

static void command(const char *line, const char *code) {
  if (send(control, line, strlen(line), 0) < 0) die("send");
  expect(code);
}

static int dial(const char *address, int port) {
  struct sockaddr_in to = {0};
  to.sin_family = AF_INET;
  to.sin_port = htons((unsigned short)port);
  if (inet_pton(AF_INET, address, &to.sin_addr) != 1) die("not an IPv4 address");
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0 || connect(s, (struct sockaddr *)&to, sizeof to) != 0) die("connect");
  return s;
}

int main(int argc, char **argv) {
  if (argc != 4) die("usage: ftp_bare ADDRESS LOCALFILE REMOTEPATH");
  int file = open(argv[2], O_RDONLY);
  if (file < 0) die("open");
  control = dial(argv[1], 21);
  expect("220");
  command("USER anonymous\r\n", "230");
  command("TYPE I\r\n", "200");
  command("EPSV\r\n", "229");
  const char *port = strstr(reply, "(|||");
  if (port == NULL) die(reply);
  int data = dial(argv[1], atoi(port + 4));
  char line[1024];
  snprintf(line, sizeof line, "STOR %s\r\n", argv[3]);
  command(line, "150");

  static char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(file, buffer, sizeof buffer);
    if (got < 0) die("read");
    if (got == 0) break;
    for (ssize_t sent = 0; sent < got;) {
      ssize_t n = send(data, buffer + sent, (size_t)(got - sent), 0);
      if (n <= 0) die("send data");
      sent += n;
    }
  }
  shutdown(data, SHUT_WR);
  close(data);
  expect("226");
  send(control, "QUIT\r\n", 6, 0);
  close(control);
  return 0;
}
