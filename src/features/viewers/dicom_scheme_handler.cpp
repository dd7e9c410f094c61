/*
 * Hands the page's GET requests to hooks_.answer in a detached task and passes the result back to
 * the job; other methods are denied at once.
 */
#include "features/viewers/dicom_scheme_handler.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>

DicomSchemeHandler::DicomSchemeHandler(DicomWebHooks hooks, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), hooks_(std::move(hooks)) {}

void DicomSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    hooks_.runDetached(serve(job), QStringLiteral("[dicom] serve "));
}

QCoro::Task<> DicomSchemeHandler::serve(QWebEngineUrlRequestJob* job) {
    // Both objects can be deleted during the await; these pointers turn null then.
    QPointer<QWebEngineUrlRequestJob> alive(job);
    QPointer<DicomSchemeHandler> self(this);
    const DicomPageScheme::Answer answer = co_await hooks_.answer(job->requestUrl());
    // The page may have gone (and its job with it) while the scan was fetched.
    if (!alive || !self) co_return;
    if (!answer.ok) {
        alive->fail(QWebEngineUrlRequestJob::UrlNotFound);
        co_return;
    }
    // The job reads the buffer after this function returns, so the buffer belongs to the job and
    // goes with it.
    auto* body = new QBuffer(alive);
    body->setData(answer.body);
    body->open(QIODevice::ReadOnly);
    alive->reply(answer.mimeType, body);
}
