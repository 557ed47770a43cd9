#pragma once

#include "screens/car/car_screen_views.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace velumo::Test {

/** What the car screens' fakes record of the common view. */
struct ShownMessage {
    QString title;
    QString text;
};

/** The common part of the car screens' views, answering at once. */
template <typename View> class FakeCarScreen : public View {
public:
    bool shown = true;
    int closes = 0;
    QList<ShownMessage> messages;

    [[nodiscard]] bool isShown() const override { return shown; }
    void close() override
    {
        ++closes;
        shown = false;
    }
    QCoro::Task<> showMessage(QString title, QString text) override
    {
        messages.append({title, text});
        co_return;
    }
};

/** The editor's view: yes/no answers from a queue (no when it is empty), pictures from a queue. */
class FakeCarEditView final : public FakeCarScreen<CarEditView> {
public:
    QStringList questions;
    std::deque<bool> answers;
    std::deque<std::optional<QByteArray>> pictures;
    int pictureRequests = 0;

    QCoro::Task<bool> askYesNo(QString title, QString, QString, QString) override
    {
        questions.append(title);
        bool answer = false;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QByteArray>> pickPicture() override
    {
        ++pictureRequests;
        std::optional<QByteArray> picture;
        if (!pictures.empty()) {
            picture = pictures.front();
            pictures.pop_front();
        }
        co_return picture;
    }
};

/** The tab's view: records what it was asked to open. */
class FakeCarListView final : public FakeCarScreen<CarListView> {
public:
    QList<std::shared_ptr<CarData>> openedEditors;
    QList<std::shared_ptr<CarData>> openedConsumptions;

    void openEditor(std::shared_ptr<CarData> car) override { openedEditors.append(car); }
    void openConsumption(std::shared_ptr<CarData> car) override { openedConsumptions.append(car); }
};

/** The consumption screen's view: records each report and answers "Save values" or not. */
class FakeCarConsumptionView final : public FakeCarScreen<CarConsumptionView> {
public:
    struct Report {
        QString title;
        QString text;
        bool offerSave = false;
    };
    QList<Report> reports;
    bool saveValues = false;

    QCoro::Task<bool> showFitReport(QString title, QString text, bool offerSave) override
    {
        reports.append({title, text, offerSave});
        const bool answer = offerSave && saveValues;
        co_return answer;
    }
};

} // namespace velumo::Test
