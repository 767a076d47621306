#pragma once
// The traffic log: a daily text file per device under Log/ of the current
// directory, and the live lines for the protocol viewer.
//
// Workers call these from their own threads. The viewer itself lives in the
// user-interface thread; it installs a sink that must only queue the line and
// return (a worker never waits for the user interface).
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/device_files.h"
#include "platform/line_append.h"

enum CommLogKind {
  kLogReceived = 0,
  kLogSent = 1,
  kLogTryConnect = 2,
  kLogDisConnect = 3,
  kLogConnectFailViewer = 7,   // "connect Fail"
  kLogThreadStart = 8,
  kLogSetCommStateFail = 9,
  kLogSetCommTimeoutsFail = 10,
  kLogSeqError = 11,           // bytes = low byte of the sent id, of the received id
};

// Forms the lines of a frame or an event (see CommLogKind); each line goes to
// the viewer when `device` is the viewer device and the display runs; frame
// lines also go to the file (as AppendCommLog with fileFlag), all of a frame's
// lines in one append to one day's file under one stamp, so no file ever holds
// part of a frame. Other kinds do nothing.
void LogCommTraffic(bool fileFlag, int device, const uint8_t* bytes, int length, int kind);

// Appends one line "hh:mm:ss - text" (CR LF) to the device's file of today,
// when fileFlag is set and device is 0..99.
void AppendCommLog(int device, bool fileFlag, const std::string& text);

// "Log/NN_Log_YYYYMMDD.txt" under the current directory for the current day.
std::string CommLogPath(int device);

// A line that could not be written (a full disk, no right to write, something
// other than a regular file under the name) is lost; the file keeps whole
// lines only, and the device's next line that is written comes after a line
// that says how many were lost. The first failure after a write that
// succeeded is reported once: the user interface takes the report (a text for
// the operator) here, on its own timer; false when there is none.
bool TakeCommLogFailure(std::string& text);

// How the log writes to its files, as ::write does (a test makes writes
// fail); an empty function restores ::write.
using CommLogWriter = kdw::AppendWriter;
void SetCommLogWriter(CommLogWriter writer);

// When the device list changes, the log's files (Log/NN_Log_YYYYMMDD.txt),
// every day's, follow their devices (see comm/device_files.h) while no line
// is appended to any file: removed devices' files are set aside as
// "NN_Log_YYYYMMDD <name> removed YYYY-MM-DD hh.mm.txt". The count of each
// device's lines lost since its last failure follows the device too. Returns
// what could not be moved, as the operator is told ("에러발생 : Log/...").
std::vector<std::string> MoveCommLogFiles(const kdw::DeviceListChange& change);
// The device position (0-based) of a log file's name ("NN_Log_YYYYMMDD.txt",
// NN two digits or more), or -1.
int CommLogFileDevice(const std::string& fileName);

// Viewer state, shared by the workers and the user-interface thread.
void SetViewerDevice(int device);   // -1 until the viewer has started
int ViewerDevice();
void SetViewerOpen(bool open);
bool ViewerOpen();
void SetViewerDisplayRunning(bool running);
bool ViewerDisplayRunning();
// The sink gets (device, text); an empty text stands for a blank line.
// The sink is called with the log-line lock held: it must only queue.
// Replacing the sink waits for a call in progress, so after
// SetViewerSink(nullptr) returns the old sink is never called again.
void SetViewerSink(std::function<void(int device, const std::string& text)> sink);

// Viewer state back to its start (device -1, closed, stopped, no sink), and
// the file state too (::write, no failure noted).
void ResetCommLogState();
