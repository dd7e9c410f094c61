#pragma once

#include <QString>

#include "backend/value.h"

namespace backend::local {

// A document of a query's result.
struct ResultDoc {
    QString id;
    qint64 version = 0;
    Fields data;
};

}  // namespace backend::local
