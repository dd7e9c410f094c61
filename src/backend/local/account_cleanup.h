#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace backend::local {

class LocalFirestore;

// What the stand-in removes with an account: its user document, the username it holds, its
// push tokens and its linked computers (whose sessions then end).
QCoro::Task<> removeAccountDocuments(LocalFirestore& admin, QString uid);

}  // namespace backend::local
