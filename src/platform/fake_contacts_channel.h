/*
 * Records each request to create a contact, then replies with the failure or the answer set by the
 * test.
 */
#pragma once

#include <QList>
#include <QPair>
#include <exception>
#include <utility>

#include "platform/contacts_channel.h"

namespace platform {

class FakeContactsChannel final : public ContactsChannel {
public:
    QCoro::Task<bool> createNewContact(QString name, QString phone) override {
        calls_.append({name, phone});
        // Thrown after the call is recorded, so calls() includes failed ones. The failure wins
        // over the answer and stays until setFailure() gets a null pointer.
        if (failure_) std::rethrow_exception(failure_);
        co_return std::as_const(answer_);
    }

    void setAnswer(bool created) { answer_ = created; }
    void setFailure(std::exception_ptr error) { failure_ = std::move(error); }
    // (name, phone) of every call.
    [[nodiscard]] const QList<QPair<QString, QString>>& calls() const { return calls_; }

private:
    bool answer_ = false;
    std::exception_ptr failure_;
    QList<QPair<QString, QString>> calls_;
};

}  // namespace platform
