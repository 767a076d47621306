#pragma once
// The data files' side of the user interface: the file dialogs of the meters'
// settings-file commands and of the relays' setting-file commands, and the
// hooks through which the data file code reaches the main frame (its message
// box and its minute tick).
class CMainFrame;

// Routes the data files' messages to the message box and runs the trend
// logger on the frame's minute tick.
void InstallDataFileHooks(CMainFrame* frame);

// Tree commands on the SelectedDevice. The reads ask with an open dialog
// titled "DB Open", the writes with a save dialog titled "DB Write". A write
// of settings not all read from the device shows the read-first text and
// asks for no file (settings_csv_commands.h, motor_setting_file.h).
void OnReadSettingsCsv7460();
void OnWriteSettingsCsv7460();
void OnReadSettingsCsv7240();
void OnWriteSettingsCsv7240();

// The relay's "Write Setting File" ("Setting File Write" dialog) and "Read
// Setting File" ("Setting File Open" dialog).
void WriteMotorSettingFile();
void ReadMotorSettingFile();
