#pragma once
// What the tests of the charge lists, the one-off charges and the routine
// journal share: a fresh database set on the application's connections, and
// a catcher of the modal windows a command opens.
#include "dbtest.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/editdialog.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace liststest {

struct Databases {
    testsupport::TempDatabaseSet set;
    Databases()
    {
        AppContext &a = app();
        a.closeConnections();
        testsupport::openAppOn(set);
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
        a.AdminComputedEdit = false;
    }
    ~Databases()
    {
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        app().AdminComputedEdit = false;
        app().closeConnections();
    }
};

inline void setAdmin(bool on)
{
    app().AdminSetupMode = on;
    app().AdminComputedEdit = on;
}

inline int insertKey(const QString &sql, const QList<fb::Value> &params = {})
{
    return int(testsupport::scalar(sql, params));
}

// Every modal window that opens while it lives is handed to `step` (when
// given) and then closed; the names of the windows are kept.
class ModalCatcher {
public:
    explicit ModalCatcher(std::function<void(QWidget *)> step = {}) : m_step(std::move(step))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || m_busy)
                return;
            m_busy = true;
            names << m->objectName();
            if (m_step)
                m_step(m);
            if (m->isVisible()) {
                if (auto *ed = qobject_cast<EditDialogBase *>(m))
                    ed->CloseWithoutAsking = true;
                m->close();
                m->hide();
            }
            m_busy = false;
        });
        m_timer.start();
    }
    QStringList names;

private:
    std::function<void(QWidget *)> m_step;
    QTimer m_timer;
    bool m_busy = false;
};

// Chooses an item of a combo box with the keyboard, as the user does.
inline void chooseItem(QComboBox *box, int index)
{
    box->setFocus();
    for (int guard = 0; box->currentIndex() < index && guard <= box->count(); ++guard)
        QTest::keyClick(box, Qt::Key_Down);
    for (int guard = 0; box->currentIndex() > index && guard <= box->count(); ++guard)
        QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->currentIndex(), index);
}

// The shown panel the lists dock into.
inline std::unique_ptr<QWidget> shownPanel(int width)
{
    auto panel = std::make_unique<QWidget>();
    panel->setLayout(new QVBoxLayout);
    panel->resize(width, 400);
    panel->show();
    return panel;
}

// Accounts "100" and "200"; the first has an owner with share No. 3.
struct TwoAccounts {
    int account = 0, other = 0, share = 0;
};
inline TwoAccounts twoAccountsWithShare()
{
    TwoAccounts t;
    t.account = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('100') returning LS_NPP"));
    t.other = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS) values ('200') returning LS_NPP"));
    const int owner = insertKey(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, "
                                               "GILEC_NAMEO, GILEC_TIPPROG_ID) values (?, 'Иванов', 'Петр', "
                                               "'Сергеевич', 0) returning GILEC_NPP"),
                                {t.account});
    t.share = insertKey(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_NOMER) values (?, ?, 3) "
                                       "returning DOLI_NPP"),
                        {t.account, owner});
    return t;
}

// The services 10 "Отопление" and 20 "Вода".
inline void twoServices()
{
    testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (10, 'Отопление')"));
    testsupport::run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_NAME) values (20, 'Вода')"));
}

} // namespace liststest
