/*
 * Turns help entries into numbered ones in the same order; the first has index 0 and number 1.
 */
#include "models/QuestionItem.h"

QList<QuestionItem> QuestionItem::numbered(const QList<HelpInfo> &helps)
{
    QList<QuestionItem> items;
    for (int i = 0; i < helps.size(); ++i)
        items.append(QuestionItem{i, helps[i].a, QString::number(i + 1) + QStringLiteral("、") + helps[i].q});
    return items;
}
