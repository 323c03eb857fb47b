/* The floor for a headless --fast installation: a minimal C program that
 * makes the same four directories and issues the same file calls as
 * trvins7 does (each record write a seek and a write, the copies in
 * 4096-byte blocks with their dates carried, PARM.OVL in one write), and
 * nothing else: no screen, no DOS names, no checks.
 *
 *   baseline_install TARGET DISK1 DISK2 DISK3
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Prints the text for errno after the given name and ends the process with status 1. It never
   returns, so the callers go on without error paths, and _exit skips the stdio flush and atexit
   handlers. */
static void Fail(const char* what) {
  perror(what);
  _exit(1);
}

/* Joins directory and name and returns a descriptor that the caller must close. Without O_TRUNC in
   the flags an existing file keeps its contents. */
static int Open(const char* dir, const char* name, int flags) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  int fd = open(path, flags, 0666);
  if (fd < 0) Fail(path);
  return fd;
}

/* Records count from 1, so record n starts at (n - 1) * length: record 2 of a 267-byte file begins
   at byte 267. A short write counts as a failure. */
static void WriteRecord(int fd, long n, const void* bytes, size_t length) {
  if (lseek(fd, (n - 1) * (long)length, SEEK_SET) < 0) Fail("lseek");
  if (write(fd, bytes, length) != (ssize_t)length) Fail("write");
}

/* The buffer is cleared first, so a read at or beyond the end of the file succeeds and leaves
   zeros. */
static void ReadRecord(int fd, long n, void* bytes, size_t length) {
  if (lseek(fd, (n - 1) * (long)length, SEEK_SET) < 0) Fail("lseek");
  memset(bytes, 0, length);
  if (read(fd, bytes, length) < 0) Fail("read");
}

static void PrepareDirectory(const char* target, const char* name, const char* data_file,
                             size_t record_length, const char* record, char letter) {
  char dir[4096];
  snprintf(dir, sizeof dir, "%s/TRV/%s", target, name);
  int fd = Open(dir, "RECORD.IDX", O_RDWR | O_CREAT);
  WriteRecord(fd, 1, "\1\0", 2);
  /* One seek and one write for each slot, though a single block would give the same 19,998 bytes,
     because the number of calls is what is being reproduced. */
  for (long slot = 2; slot <= 9999; ++slot) WriteRecord(fd, slot, "\0\0", 2);
  close(fd);
  for (char c = 'A'; c <= 'Z'; ++c) {
    char file[8] = {c, '.', 'I', 'D', 'X', 0};
    fd = Open(dir, file, O_RDWR | O_CREAT);
    WriteRecord(fd, 1, "\1\0", 2);
    close(fd);
  }
  char buffer[512];
  /* Opened again without O_TRUNC, so the 9999 slots stay and only the first two change. The bytes
     read here are not used; the read is there for its cost. */
  fd = Open(dir, "RECORD.IDX", O_RDWR | O_CREAT);
  ReadRecord(fd, 1, buffer, 2);
  WriteRecord(fd, 1, "\2\0", 2);
  WriteRecord(fd, 2, "\2\0", 2);
  close(fd);
  fd = Open(dir, data_file, O_RDWR | O_CREAT);
  /* The data file is new and empty, so this reads nothing. The write then lands one record in,
     leaving record 1 as zeros. The record length must not exceed the 512 bytes of the buffer. */
  ReadRecord(fd, 2, buffer, record_length);
  WriteRecord(fd, 2, record, record_length);
  close(fd);
  char file[8] = {letter, '.', 'I', 'D', 'X', 0};
  fd = Open(dir, file, O_RDWR | O_CREAT);
  ReadRecord(fd, 1, buffer, 2);
  WriteRecord(fd, 1, "\2\0", 2);
  WriteRecord(fd, 2, "\2\0", 2);
  close(fd);
}

static void Copy(const char* disk, const char* name, const char* target) {
  char dir[4096];
  snprintf(dir, sizeof dir, "%s/TRV", target);
  int from = Open(disk, name, O_RDONLY);
  struct stat info;
  if (fstat(from, &info) != 0) Fail("fstat");
  int to = Open(dir, name, O_RDWR | O_CREAT | O_TRUNC);
  char block[4096];
  for (;;) {
    ssize_t got = read(from, block, sizeof block);
    if (got < 0) Fail("read");
    if (got == 0) break;
    if (write(to, block, (size_t)got) != got) Fail("write");
    /* A short block is taken as the end, which saves a last read: 10,000 bytes take three reads
       (4096, 4096, 1808), while exactly 8192 take a third one that returns 0. */
    if (got < (ssize_t)sizeof block) break;
  }
  close(from);
  /* Only the modification time is carried over; UTIME_OMIT leaves the access time alone. It is set
     after the last write, which would otherwise replace it with the current time. */
  struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
  if (futimens(to, times) != 0) Fail("futimens");
  close(to);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: baseline_install TARGET DISK1 DISK2 DISK3\n");
    return 2;
  }
  const char* target = argv[1];
  /* The parent comes first, since mkdir makes one level at a time. A directory that already exists
     ends the run, so TARGET must not yet hold TRV. */
  const char* dirs[] = {"TRV", "TRV/AIRPORT", "TRV/AIRCRAFT", "TRV/ADV"};
  for (int i = 0; i < 4; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", target, dirs[i]);
    if (mkdir(path, 0777) != 0) Fail(path);
  }
  char airport[267], aircraft[236];
  memset(airport, ' ', sizeof airport);
  memcpy(airport, "ZEBRA AIRPORT", 13);
  memcpy(airport + 20, "DU356", 5);
  memcpy(airport + 27, "17 L", 4);
  memset(aircraft, ' ', sizeof aircraft);
  memcpy(aircraft, "SKYHAWK 172N", 12);
  memcpy(aircraft + 20, "DU", 2);
  PrepareDirectory(target, "AIRPORT", "AIRPORT.DAT", sizeof airport, airport, 'Z');
  PrepareDirectory(target, "AIRCRAFT", "AIRCRAFT.DAT", sizeof aircraft, aircraft, 'S');
  /* Unfilled entries are NULL and end the copy loop early; the second disk fills its row, so the
     loop needs the bound of 4 as well. */
  const char* files[3][4] = {{"TRVU.EXE", "TRVU.DOC"},
                             {"TARVN.EXE", "TARVN.DOC", "TARVN.HLP", "TVDIR.EXE"},
                             {"TVACD.EXE", "TVFP.EXE", "TVFP.HLP"}};
  for (int disk = 0; disk < 3; ++disk) {
    for (int i = 0; i < 4 && files[disk][i] != NULL; ++i)
      Copy(argv[2 + disk], files[disk][i], target);
  }
  static const char parm[] =
      "\"C:\\TRV\\\",\"C:\\TRV\\ADV\\\",\"C:\\FLY\\\",\"C:\\TRV\\AIRPORT\\\",\"C:"
      "\\TRV\\AIRCRAFT\\\","
      "\"Marvin Q. Pettibone\",15,0,\"(555) 010-2987\"\r\n";
  int fd = Open(target, "PARM.OVL", O_WRONLY | O_CREAT | O_TRUNC);
  /* The size leaves out the terminating NUL, which does not belong in the file. */
  if (write(fd, parm, sizeof parm - 1) != (ssize_t)(sizeof parm - 1)) Fail("write");
  close(fd);
  return 0;
}
