#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

// A sheet headed by a title with one radio row per choice; choosing a row closes it with
// that row's value, closing it otherwise yields an empty value.
class RadioSheet final : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        QString subtitle;
        QVariant value;
    };

    RadioSheet(const QString& heading, const QList<Choice>& choices, const QVariant& selected,
               QWidget* parent = nullptr);

    // The row of `index` (a button; clicking it chooses).
    [[nodiscard]] QWidget* row(int index) const;
    [[nodiscard]] int rowCount() const { return int(rows_.size()); }
    [[nodiscard]] int selectedRow() const { return selected_; }

    // Shows the sheet over the navigator of `context` and awaits the choice.
    static QCoro::Task<QVariant> pick(QWidget* context, QString heading, QList<Choice> choices,
                                      QVariant selected);

signals:
    void chosen(const QVariant& value);

private:
    QList<QWidget*> rows_;
    int selected_ = -1;
};
