#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <functional>
#include <optional>

#include "ui/countries.h"

class QScrollArea;

namespace ui {

class SearchField;

struct CountryPickerOptions final {
    bool showDialCode = true;
    QString selectedIso;  // marked with a check
};

// The country picker: a search field over the list of countries (flag, name and, when
// asked, "+" and the calling code). Up, Down and Enter work from the search field.
class CountryPicker final : public QWidget {
    Q_OBJECT
public:
    explicit CountryPicker(CountryPickerOptions options = {}, QWidget* parent = nullptr);

    void setSearchText(const QString& text);
    [[nodiscard]] SearchField* searchField() const { return search_; }
    [[nodiscard]] QList<Country> shownCountries() const;
    [[nodiscard]] int highlighted() const;
    // Picks as a click on a row does.
    void pick(const Country& country);

    [[nodiscard]] QSize sizeHint() const override { return {420, 560}; }

    // Opens the picker in a sheet over the navigator of `context`; the chosen country, or
    // nothing when it was dismissed.
    static QCoro::Task<std::optional<Country>> choose(QWidget* context,
                                                      CountryPickerOptions options = {});
    // The picker with calling codes and `selectedIso` checked, not awaited: `apply` gets the
    // chosen country while `context` lives.
    static void chooseInto(QWidget* context, const QString& selectedIso,
                           std::function<void(const Country&)> apply);

signals:
    void countryPicked(const Country& country);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ensureVisible(int row);
    static QCoro::Task<> applyChoice(QWidget* context, CountryPickerOptions options,
                                     std::function<void(const Country&)> apply);

    CountryPickerOptions options_;
    SearchField* search_;
    QScrollArea* scroll_;
    QWidget* list_;
};

}  // namespace ui
