#pragma once

#include <QString>

// A folder only this user can enter (mode 0700), for the files the program
// writes for itself (licence texts, print files): a subfolder
// `name` of a fresh per-process folder in the system's temporary folder,
// removed when the process ends. A fixed name in the shared temporary folder
// could be taken or linked elsewhere by another user first. Empty when the
// folder cannot be made.
QString privateTempFolder(const QString &name);
