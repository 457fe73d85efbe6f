#include "accounts/namesearch.h"

#include "platform/messages.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace accounts {

QString escapeLike(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

NameSearchStatement nameSearchStatement(const QString &surname, const QString &name, const QString &patronymic,
                                        bool anyWord, bool exact)
{
    NameSearchStatement st;
    QStringList conds;
    const QList<QPair<const char *, QString>> parts{
        {"GILEC_NAMEF", surname}, {"GILEC_NAMEI", name}, {"GILEC_NAMEO", patronymic}};
    for (const auto &p : parts) {
        if (p.second.isEmpty())
            continue;
        const QString typed = p.second.toUpper();
        if (exact) {
            conds << QStringLiteral(" UPPER(%1) = ? ").arg(QLatin1String(p.first));
            st.params << fb::Value(typed);
        } else {
            conds << QStringLiteral(" UPPER(%1) LIKE ? ESCAPE '\\' ").arg(QLatin1String(p.first));
            st.params << fb::Value(escapeLike(typed) + QLatin1Char('%'));
        }
    }
    if (conds.isEmpty())
        return st;
    st.sql = QStringList{QStringLiteral(" select "), QStringLiteral(" GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO "),
                         QStringLiteral(" from "), QStringLiteral(" T_GILEC "), QStringLiteral(" where "),
                         conds.join(anyWord ? QStringLiteral(" OR ") : QStringLiteral(" AND "))}
                 .join(QLatin1Char('\n'));
    return st;
}

QStringList searchResidents(fb::Database &db, const QString &surname, const QString &name,
                            const QString &patronymic, bool anyWord, bool exact)
{
    const NameSearchStatement st = nameSearchStatement(surname, name, patronymic, anyWord, exact);
    QStringList out;
    if (st.sql.isEmpty())
        return out;
    fb::Query q(&db);
    q.setSql(st.sql);
    for (int i = 0; i < st.params.size(); ++i)
        q.setParam(i, st.params[i]);
    q.open();
    QList<QStringList> rows;
    for (q.first(); !q.eof(); q.next())
        rows.append({q.field(0).toString(), q.field(1).toString(), q.field(2).toString(), q.field(3).toString()});
    q.transaction()->commit();
    for (const QStringList &r : rows)
        out << AccountAddress(r[0].toInt()) + QLatin1Char(' ') + r[1] + QLatin1Char(' ') + r[2] + QLatin1Char(' ') + r[3];
    if (out.isEmpty())
        out << QStringLiteral("К сожелению ничего небыло найдено, попробуйте изменить параметры поиска..");
    return out;
}

NameSearchWindow::NameSearchWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ASearchFIO"));
    setWindowTitle(QStringLiteral("Поиск жильцов по ФИО"));
    resize(600, 450);
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    top->addLayout(form);
    surnameEdit = new QLineEdit(this);
    surnameEdit->setObjectName(QStringLiteral("EditF"));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("EditI"));
    patronymicEdit = new QLineEdit(this);
    patronymicEdit->setObjectName(QStringLiteral("EditO"));
    form->addRow(QStringLiteral("Фамилия"), surnameEdit);
    form->addRow(QStringLiteral("Имя"), nameEdit);
    form->addRow(QStringLiteral("Отчество"), patronymicEdit);
    kindChoice = new QComboBox(this);
    kindChoice->setObjectName(QStringLiteral("ComboBoxType"));
    kindChoice->addItems({QStringLiteral("Искать все слова"), QStringLiteral("Искать любое слово")});
    precisionChoice = new QComboBox(this);
    precisionChoice->setObjectName(QStringLiteral("ComboBoxPrecision"));
    precisionChoice->addItems({QStringLiteral("Похожее"), QStringLiteral("Точный поиск")});
    form->addRow(QStringLiteral("Тип поиска"), kindChoice);
    form->addRow(QStringLiteral("Точность поиска"), precisionChoice);
    searchButton = new QPushButton(QStringLiteral("Начать поиск"), this);
    searchButton->setObjectName(QStringLiteral("ButtonSearch"));
    top->addWidget(searchButton);
    top->addWidget(new QLabel(QStringLiteral("Результаты поиска:"), this));
    results = new QPlainTextEdit(this);
    results->setObjectName(QStringLiteral("MemoResult"));
    results->setReadOnly(true);
    top->addWidget(results, 1);
    connect(searchButton, &QPushButton::clicked, this, &NameSearchWindow::search);
}

void NameSearchWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    surnameEdit->clear();
    nameEdit->clear();
    patronymicEdit->clear();
    results->clear();
}

void NameSearchWindow::search()
{
    results->clear();
    const QString f = surnameEdit->text().trimmed(), i = nameEdit->text().trimmed(), o = patronymicEdit->text().trimmed();
    if (f.isEmpty() && i.isEmpty() && o.isEmpty()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Введите фамилию, имя или отчество."), msg::Icon::Warning,
                  int(msg::Button::Ok), this);
        return;
    }
    const QStringList lines = searchResidents(app().IBDatabase1, f, i, o, kindChoice->currentIndex() == 1,
                                              precisionChoice->currentIndex() == 1);
    results->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace accounts
