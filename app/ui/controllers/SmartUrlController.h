#pragma once

#include "models/SmartUrl.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The user's own routing rules, kept grouped by strategy (direct rules
// first, each group in the order added) and written to the two rule files
// that the PAC server reads; and the rule list screen's selection.
class SmartUrlController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the smart-URL route")
    // [{strategy, url, selected}] in list order.
    Q_PROPERTY(QVariantList rules READ rulesVariant NOTIFY rulesChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY rulesChanged)
public:
    static constexpr char kDirect[] = "直連";
    static constexpr char kProxy[] = "代理";

    explicit SmartUrlController(QObject *parent = nullptr);

    static SmartUrlController *find();
    static QString strategyLabel(int strategy);

    const QList<SmartUrl> &list() const { return m_list; }
    QVariantList rulesVariant() const;

    // Reads both files into the list; true when it is not empty.
    Q_INVOKABLE bool load();
    // Adds (index -1) or changes the rule at index, then saves. A text that
    // is not a rule, a strategy other than 0 or 1, or an index past the end
    // changes nothing (false).
    bool modify(int index, int strategy, const QString &url);
    // Removes the rules at the positions; saves and answers true when
    // something was removed.
    bool deleteRules(QList<int> indexes);
    // Writes both files from the list.
    void syncToFile() const;

    static QString _readCfgLine(const QString &line);
    static QString _writeCfgLine(const QString &url);

    // The list screen's selection mode: a long press starts it with that
    // rule, taps toggle, deleting removes the selected rules and rebuilds a
    // live smart-mode PAC file.
    bool selecting() const { return m_selecting; }
    QList<int> selection() const { return m_selection; }
    Q_INVOKABLE void startSelection(int index);
    Q_INVOKABLE void toggleSelected(int index);
    Q_INVOKABLE void leaveSelection();
    Q_INVOKABLE void deleteSelected();

Q_SIGNALS:
    void rulesChanged();

private:
    QList<SmartUrl> m_list;
    bool m_selecting = false;
    QList<int> m_selection;
};
