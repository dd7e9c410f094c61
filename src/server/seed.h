#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

namespace backend {
class Deployment;
}
namespace backend::local {
class LocalBackend;
}

namespace server {

// Writes the demo community: the demo deployment's test accounts as verified colleagues with
// direct chats and messages, a group, a meeting, announcements, events and published
// recordings. Fixed ids, so running it again rewrites the same documents. With `member`, that
// number's account joins the group and gets a chat with every colleague. Returns lines to print.
QCoro::Task<QStringList> seed(backend::local::LocalBackend& backend,
                              const backend::Deployment& demo, QString member);

}  // namespace server
