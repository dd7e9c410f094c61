#pragma once
// The store benchmark's data set: 200 users; 80 chats with members and a last-message time;
// 10,000 messages in the first chat and 100 in each other one.

#include <QList>
#include <QString>
#include <QStringList>

#include "backend/value.h"

namespace bench {

struct Chat {
    QString id;
    QStringList memberIds;
    qint64 lastMessageAtUs = 0;
};

struct Message {
    QString chatId;
    QString id;
    QString senderId;
    QString body;
    qint64 createdAtUs = 0;
};

struct DataSet {
    QStringList users;
    QList<Chat> chats;
    QList<Message> messages;
};

QString body(int i);  // 200 characters
DataSet makeDataSet();
DataSet makeMessages(const QString& chatId, int count);
backend::Fields chatFields(const Chat& c);
backend::Fields messageFields(const Message& m);

}  // namespace bench
