#pragma once

#include "models/HelpInfo.h"

#include <QList>
#include <QString>

// One numbered entry of the questions screen.
struct QuestionItem {
    int index = 0;     // from 0
    QString answer;
    QString title;     // "1、" and the question

    static QList<QuestionItem> numbered(const QList<HelpInfo> &helps);

    bool operator==(const QuestionItem &) const = default;
};
