#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/firestore/fs_message.h"

// Every attachment opened from the program goes through these: the conversation's bubbles,
// the documents page and the chat media screen. They hold no state.
namespace attachment_viewer {

inline constexpr char kAlbum[] = "Zelqo";

// Pushes the document viewer for the message as a full-screen page and completes when it
// closes; does nothing for a message without an attachment URL.
QCoro::Task<> openAttachment(QWidget* context, FsMessage message);
// The gallery over `messages`' images when there are at least two, starting at the tapped
// one (the first image when it is not among them); otherwise openAttachment(tapped).
QCoro::Task<> openImageGallery(QWidget* context, QList<FsMessage> messages, FsMessage tapped);

// The messages of type image with an attachment URL, in the given order.
[[nodiscard]] QList<FsMessage> galleryImages(const QList<FsMessage>& messages);
[[nodiscard]] int galleryStart(const QList<FsMessage>& images, const FsMessage& tapped);

// Saves an image attachment into the Pictures folder's "Zelqo" album, then tells how it went
// in a snack bar while `context` is still shown.
QCoro::Task<> saveToGallery(QPointer<QWidget> context, QString name, QString url);
// Shares one attachment file (on the desktop: copies it to the clipboard), telling how it
// went; `failurePrefix` opens the failure's text ("Couldn't share: ").
QCoro::Task<> shareAttachment(QPointer<QWidget> context, QString name, QString mimeType,
                              QString url,
                              QString failurePrefix = QStringLiteral("Couldn't share: "));
// Opens an attachment outside the program: https links in the browser, storage files with
// the desktop's application for their type. Programs and scripts are never handed over.
// Throws base::Error when it cannot.
QCoro::Task<> openOutside(QString url, QString name);
// openOutside, with a failure shown as a snack bar ("<failurePrefix><error>") while
// `context` is still shown.
QCoro::Task<> openOutsideOrTell(QPointer<QWidget> context, QString url, QString name,
                                QString failurePrefix);

// A file type the desktop would run rather than show (programs, scripts, shortcuts).
[[nodiscard]] bool isRunnableType(const QString& fileName);

}  // namespace attachment_viewer
