#pragma once
// The file library's processes, search lists and temporary names: child
// processes started from an argument vector (never a command line for a
// shell) with their standard input and output wired to descriptors, pipes
// through filter programs, the search list for files and driver programs,
// and names for temporary files.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace filelib {

// Results 0 or an error code, also left in iff::fileLibError.
enum FileLibError : int {
    kNotRegular = 11,
    kNoName = 21,
    kNotReadMode = 24,
    kEntryTooLong = 38,
    kSystem = 40,
};

// Starts argv[0] (looked up on PATH when it holds no '/') with the given
// descriptors as its standard input and output (-1: the parent's); its
// standard error is the parent's. The process id, or -1 with error 40.
pid_t CfStartProcess(const std::vector<std::string>& argv, int in, int out);
// Waits for a child started by CfStartProcess; its exit status, -1 on error.
int CfWaitProcess(pid_t pid);

// A stream on a child's standard output (mode "r": the child reads `fd`)
// or on its standard input (mode "w": the child writes to `fd`); the caller
// keeps `fd` open until the pipe is closed with CfClosePipe.
struct Pipe {
    FILE* stream = nullptr;
    pid_t child = -1;
    // A feeder (the child reads what it copies from `source`) or a drain
    // (it copies the child's output into `source`) when the stream the
    // child should read or write has no descriptor of its own or cannot
    // be handed over: memory blocks, pipes with bytes already read ahead.
    std::thread worker;
    FILE* source = nullptr;
    bool close_source = false;
    bool feeds = false;
    bool reads = false;  // the library reads the child's output
};
Pipe CfOpenPipe(const std::vector<std::string>& argv, const char* mode, int fd);
// A filter between the library and an open stream: mode "r" runs the child
// on the stream's bytes (`head`, bytes already read from it, first) and
// gives its output; mode "w" gives the child's input and sends its output
// to the stream. With `worker` a thread feeds or drains the child and the
// pipe owns the stream from then on (closing it when `close_source`);
// without one the child gets the stream's descriptor and the caller keeps
// the stream (a reading child starts at the descriptor's offset).
Pipe CfOpenFilter(const std::vector<std::string>& argv, const char* mode, FILE* stream, bool worker,
                  const std::vector<uint8_t>& head, bool close_source);
// The program of a compression filter, "zcat" (decompresses its standard
// input: gzip -dc) or "compress" (compresses it), with its arguments: the
// first of the fixed places it is installed in that holds an executable
// file, never a search of PATH. Empty, with error 40 and the system error
// ENOENT, when none does.
std::vector<std::string> CfFilterProgram(const char* name);
// Closes the stream, waits for the child and then for the worker; the
// child's exit status, -1 on error.
int CfClosePipe(Pipe& pipe);

// Writes every byte, retrying when interrupted; the count written.
size_t CfWriteAll(int fd, const void* bytes, size_t count);
// True when the name holds "." + suffix followed by its end, ',' or '.';
// never for "|" and "pipe:" names.
bool CfHasSuffix(const char* name, const char* suffix);

// Search lists: directories, each ending in one '/', in the order given.
struct SearchList {
    std::vector<std::string> directories;
};
std::string CfDefaultSearchText(const char* name);
void CfParseSearchList(SearchList* list, const char* text);
SearchList* CfNewSearchList(const char* text);
void CfFreeSearchList(SearchList* list);
// Makes a list current (null: none) and answers the previous one.
SearchList* CfSetSearchList(SearchList* list);
// The directory of the current list in which the name is found for the
// mode ("" when the name was taken as it is), or null.
const char* CfFindFile(const char* name, const char* mode);
// The directory holding a driver program named after the host, or "".
std::string CfFindDriver(const char* host);
int CfAccess(const char* name, int mode);
int CfStat(const char* name, struct stat* out);
// Files that scenes and cache descriptions name are outside input: they are
// read only when they are regular files. The open never waits (a FIFO with
// no writer, a device), and anything else is refused with errno EINVAL.
// A descriptor open for reading, or -1.
int CfOpenRegularForRead(const char* name);
// The same as a stream ("rb"), or null.
FILE* CfFopenRegularForRead(const char* name);
// True when the name is a regular file now (a check before a library opens
// it by name; the open itself may still fail).
bool CfIsRegularFile(const char* name);
// The whole content of a regular file of at most `limit` bytes; false for
// anything else, for a larger file and on a read error.
bool CfReadRegularFile(const char* name, size_t limit, std::string& out);
// A fresh name for a temporary file in FLTMPDIR, TMPDIR or /tmp.
std::string CfTempName(const char* prefix);
// An anonymous temporary file (already removed from its folder), or -1.
int CfTempFile();

}  // namespace filelib
