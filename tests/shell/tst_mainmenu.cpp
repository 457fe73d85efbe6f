// The main menu against the list of its items: captions and order, hidden
// items, the administrator menu, and what each command does.
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/logowindow.h"
#include "shell/mainform.h"
#include "shell/mainmenu.h"
#include "shell/settingsdialog.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The menu as the users know it: two blanks of indent per level, "—" for a
// separator, hidden items included.
const char *const kExpectedMenu = R"menu(Справочники
  Пользовательские
    Адресные
      Районы
      Улицы
      Типы населенных пунктов
      Населенные пункты
      Округа
      Тип улицы
      Государство
      Область
      Район
    Банки
    Отделы ГЦЖС
    Документы на льготы
    Документы, удостоверяющие личноость
    Причина убытия
    Родство
    Характеристики
    Материалы
    Основания для разовых начислений
    Вводы
    ЦТП
    Гражданство
    Воинский учет
    Список организаций
    Семейное положение
    Группы льгот
    Национальность
    Причина замены документа
    Причина регистрации
  Для расчета начислений
    Тип площади для расчета льготы по найму/оплате жилья
    Тип площади для расчета льготы по отоплению
    Тип площади для расчета льготы по ТО
    Зоны Москвы
    Цели использования жилфонда
    Формы собственности
    Вид сделки
    Тип комнаты
    Тип балкона
    Количество каналов ТВ
    Тип счетчика
    Высота потолков
    Тип жилых помещений
    Тип запирающего устройства
    Типы лиц, пользующихся льготой
    Расположение квартиры
    Цели использования помещений
    Тип проживания
    Этажность
    Тип газовой колонки
    Износ
    Тип плиты
    Признак на излишки
    Признак второго жилья
    Тип договора
    Схема подключения воды
    Тип жилфонда
    Тип квартиры
    Тип дома
    Тип льгот
    Тип заселения
  Системные
    Да/Нет
    Пол
    Интервал л/с
    Тип людей для перерасчета
    Месяцы
    За что начислено
    Виды начислений
    Наименование таблиц
    Тип справки для расчета начислений
  Администраторские
    Права пользователей
    Должности
    Сотрудники
    Пользователи
Основные справочники
  Дома
  Ставки
  Льготы
  Правила расчета услуг
  Услуги по ГЦЖС
  Поставщики жку
  Счетчики по группам услуг
  Нормы потребления
Лицевые счета
Ввод
  Ввод оплат
  —
  Ввод показания счетчиков
  —
  Субсидии
    Ввод начислений по субсидиям
    Ввод оплат по субсидиям
    Ввод перерасчета по субсидиям
    Ввод начального сальдо по субсидиям
  —
  Льготы
    Ввод входящего сальдо по льготам
    Ввод оплат по льготам в разрезе лицевых счетов
    —
    Ввод оплат по льготам в разрезе льгот
  —
  Ввод перерасчета пропорционально начислениям
  —
  Ввод начального сальдо по начислениям
  —
  Пени
    Ввод начального сальдо по пеням
    Ввод начислений по пеням
    Ввод оплат по пеням
Действия
  Пересчитать начисления всех л.с
  Пересчитать начисления всех л.с очень новый вариант
  Пересчитать начисления всех л.с Старый вариант
  —
  Перерасчет ставок
  —
  Перерасчет справок по домовым приборам учета
  —
  Специальное
    Расставить автоматически правила расчета услуг (для счетчиков)
    Поиск несоответствия разнесенных и севших оплат
    —
    Перебросить входящее сальдо нерасчитываемых услуг в перерасчет, расчитываемых (по дому)
    Преобразовать домовые ставки
    Добавление в архивные месяца показаний ДПУ
    Сопоставить тип проживания у жильцов
    Пересчитать кол-во жильцов в л.с.
    Загрузить исх. сальдо пред. месяца во вх.сальдо тек. месяца
    Загрузить информацию о субсидентах
    Приведение льгот к новому формату
    Добавить информацию в л.с. по долям, льготам, счетчикам
    тест
    Загрузить разницу между исх.сальдо предыдущего месяца и вх.сальдо тек. месяца в перерасчет тек. месяца
    Загрузить разницу между вх.сальдо тек. месяца и исх.сальдо прошлого месяца в перерасчет прошлого месяца
    Перебросить отрицательные суммы входящего сальдо (переплата) в перерасчет
    —
    Ввод показаний счетчиков по формату НПО "Текон-Автоматика"
  —
  Открыть список л.с. с возможностью их удаления
  Изменение характеристик группы л.с.
  Перерасчет по всем справкам одновременно
    Обработка всех справок
    Удалить перерасчет по всем справкам
    Гениальный алгоритм составления интервалов дат
Специальное
  Перенос сальдо начислений из предыдущего месяца
  Очистить данные таблиц...
  Удалить месяц
  Сделать данные не архивными (жильцы и льготы)
  Сделать месяц не архивным
  Перенести вх. сальдо удаленных долей из предыдущего месяца в перерасчет текущего месяца
  Поиск л.с. с несовпадающими исх. и вх. сальдо
  —
  Включить индексы
  Сбросить версию программы
Отчеты
  ЕПД
  —
  Оборотки
    Сводно-оборотная ведомость
      в разрезе услуг
      в разрезе л.с.
      в разрезе услуг и л.с.
      в разрезе услуг и поставщиков
      в разрезе л.с.(краткая форма)
      в разрезе месяцев
      в разрезе л.с.(краткая форма)
      в разрезе домов
    Шахматка (краткая форма)
    Настраиваемая шахматка
    Сводная ведомость начислений - шахматка (с % банка)
    Доходы управляющей организации
    Новая шахматка
  Отчеты для ГЦЖС Москвы
    Отчет о выпадающих доходах до 1 октября 2007
    Отчет о выпадающих доходах
    Отчет о выпадающих доходах по льготникам
    Сведения о гражданах, имеющих право на льготы
    —
    Отчет о корректировке льгот до 1 октября 2007
    Отчет о корректировке льгот
    Отчет о корректировке льгот по льготникам
    —
    Сведения о потребителе (плательщике) жилищно-коммунальных и прочих услуг
  Отчеты по потерям от льгот для поставщиков услуг
    Для Мостелеком (по антенне)
      Свод
      По домам
      —
      По жильцам
    Для МГРС (по радио)
      Свод
      По жильцам
  Поступления
    Реестр поступлений
    Сводный реестр поступлений
    Поступления по датам и по л.с.
    Поступления по л.с.
    Поступления по услугам
  Субсидии
    Сводно-оборотная ведомость по услугам
    Оборотная ведомость по л.с.
    Список л.с. - субсидентов
  Льготы
    Сводно-оборотная ведомость по услагам
    Сводная ведомость по л.с.
    Начислено по категориям льгот по услугам
    Начислено по категориям льгот по л.с.
    Начислено-оплачено по льготам
    —
    Список льготников
  Корректировка льгот
    Начисленные корректировки льгот по месяцам
    Начисленные корректировки льгот по л.с. и месяцам
    Начисленные корректировки льгот по льготам
    Начисленные корректировки льгот по льготам и месяцам
  Счетчики
    Квартирные счетчики
    Домовые счетчики
  Должники
    Должники по сумме долга (форма 1)
      Список должников
      Уведомления всем должникам
    Список должников по сумме долга (форма 2)
    Список должников по отношению долга к начислениям (от месяцев задолжн.)
    Должники по отношению оплаты к начислению
    Начислено-оплачено по периодам по л.с.
  Отчет для субсидий на капитальный ремонт
    Список квартир с площадями  по подъездам
    Список собственников - основание проживания
    Список собственников - с совместно проживающими
    Список собственников - схемы долей
    Список квартир по типам
    —
    Расчет субсидий
  Пени
    Начисление пеней по л.с.
    Начисление пеней по месяцам
    Начисление пеней по л.с. по месяцам
  Статистика
    Форма 22-жкх
    Форма 26-жкх
  —
  Сводная информация по домам
    Всего по домам
    По видам сделки
    По количеству комнат в л.с.
    Универсальный отчет по домам
    —
    Всего по домам по категории
    Информация по домам для субсидии
  Информация по лицевым счетам
    Настраиваемый отчет
    Список документов на право собственности
  —
  Отчеты для Управляющей организации
    Поставщики - х/в
    Поставщики - г/в
    —
    Доходы УО (новый)
    —
    Список долгов - дебет
    Список долгов - кредит
    Доходы УО (старый)
  Специальные
    Поиск ошибок
    —
    Список услуг по л.с.
    Список объектов с окончившимися датами
    Отчет по признаку излишек по возрасту жильцов
  —
  Списки для Паспортного стола
    Сведения о гражданах изменивших фамилию
    Сведения о регистрации фактов смерти
    Сведения о регистрации в связи с рождением
    Сведения о регистрации по месту жительства
    Сведения о снятии с регистрации по месту жительства
    Сведения о выдачи паспортов
    Сведения о замене паспортов
  —
  Открыть отчет
  —
  Отчет по жильцам
  Отчет по л.с.
Смена расчетного периода
  Переход на новый месяц
  Переход на месяц назад
Бухгалтерия
  Платежные поручения
Сервис
  Сведения об организации
  —
  Выборки
  Глобальные настройки
  Цветовые настройки
  Пользовательские настройки
  —
  Калькулятор
  —
  Журнал регламентных операций
  —
  Сохранить программу со всеми базами в архив
Поиск
  По жильцам
Помощь
  Справка
  —
  О программе
)menu";

// Items that stay hidden whatever the mode (by objectName).
const QSet<QString> kHidden{QStringLiteral("N159"), QStringLiteral("NPerFull"), QStringLiteral("N86"),
                            QStringLiteral("N136"), QStringLiteral("NSpravkiAll"), QStringLiteral("N23"),
                            QStringLiteral("N27"), QStringLiteral("N44"), QStringLiteral("nOtchVipDoh"),
                            QStringLiteral("N63"), QStringLiteral("N77")};

// What works before any subsystem registers a window: the settings windows,
// the calculator, the splash and the payment-orders notice.
const QSet<QString> kWorkingAlone{QStringLiteral("NNastroiki"), QStringLiteral("NUserNastroiki"),
                                  QStringLiteral("NCalculator"), QStringLiteral("N161"),
                                  QStringLiteral("NAbout"), QStringLiteral("NPlatPor")};
// Items that run no command: greyed always, so that nobody clicks one and
// waits for what never comes.
const QSet<QString> kNoCommand{QStringLiteral("NSpravka"), QStringLiteral("NObrabotkaSpravok"),
                               QStringLiteral("NRaznicaIsh"), QStringLiteral("NRaznicaVh")};

struct Walked {
    int depth;
    QString caption;
    QAction *action;
};

void walk(const QList<QAction *> &actions, int depth, QList<Walked> &out)
{
    for (QAction *a : actions) {
        out.append({depth, a->isSeparator() ? QStringLiteral("—") : a->text(), a});
        if (QMenu *m = a->menu())
            walk(m->actions(), depth + 1, out);
    }
}

QList<Walked> walkMenu(QMainWindow &main)
{
    QList<Walked> out;
    walk(main.menuBar()->actions(), 0, out);
    return out;
}

// Commands, not menus or separators.
QList<QAction *> commands(QMainWindow &main)
{
    QList<QAction *> out;
    for (const Walked &w : walkMenu(main))
        if (!w.action->isSeparator() && !w.action->menu())
            out.append(w.action);
    return out;
}

// A window that notes each modal showing and closes itself at once.
class ProbeWindow : public QDialog {
    Q_OBJECT
public:
    ProbeWindow(const QString &name, QStringList *log, QWidget *parent) : QDialog(parent), m_log(log)
    {
        setObjectName(name);
    }
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        m_log->append(objectName());
        if (onShow)
            onShow();
        QTimer::singleShot(0, this, &QDialog::reject);
    }

private:
    QStringList *m_log;
};

} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QStringList opened;
    QStringList registeredHere;

    void registerProbe(const QString &name)
    {
        windows::registerWindow(name, [this, name](QWidget *parent) { return new ProbeWindow(name, &opened, parent); });
        registeredHere << name;
    }
    void registerAction(const QString &name)
    {
        windows::registerAction(name, [this, name] { opened << name; });
        registeredHere << name;
    }

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        app().ProgramFolder = work.path();
        app().CurrentFolder = work.path();
    }

    void cleanup()
    {
        for (const QString &n : std::as_const(registeredHere))
            windows::unregister(n);
        registeredHere.clear();
        opened.clear();
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
    }

    void captionsAndOrderFollowTheList()
    {
        MainForm main;
        QStringList expected = QString::fromUtf8(kExpectedMenu).split('\n', Qt::SkipEmptyParts);
        QStringList actual;
        for (const Walked &w : walkMenu(main))
            actual << QString(2 * w.depth, ' ') + w.caption;
        for (int i = 0; i < qMin(expected.size(), actual.size()); ++i)
            QCOMPARE(actual[i], expected[i]);
        QCOMPARE(actual.size(), expected.size());

        // Twelve entries on the bar, the accounts command among them.
        QStringList bar;
        for (QAction *a : main.menuBar()->actions())
            bar << a->text();
        QCOMPARE(bar, (QStringList{"Справочники", "Основные справочники", "Лицевые счета", "Ввод", "Действия",
                                   "Специальное", "Отчеты", "Смена расчетного периода", "Бухгалтерия", "Сервис",
                                   "Поиск", "Помощь"}));
        QVERIFY(!main.menuBar()->actions().at(2)->menu());

        // Every item has a name of its own.
        QSet<QString> names;
        for (const Walked &w : walkMenu(main)) {
            if (w.action->isSeparator())
                continue;
            QObject *named = w.action->menu() ? static_cast<QObject *>(w.action->menu()) : w.action;
            QVERIFY2(!named->objectName().isEmpty(), qPrintable(w.caption));
            QVERIFY2(!names.contains(named->objectName()), qPrintable(named->objectName()));
            names.insert(named->objectName());
        }
    }

    void hiddenItemsAndTheAdministratorMenu()
    {
        MainForm main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto check = [&](bool admin) {
            for (const Walked &w : walkMenu(main)) {
                if (w.action->isSeparator())
                    continue;
                const QString name = w.action->menu() ? w.action->menu()->objectName() : w.action->objectName();
                const bool shouldShow = name == QStringLiteral("NSpesial") ? admin : !kHidden.contains(name);
                QVERIFY2(w.action->isVisible() == shouldShow, qPrintable(name));
            }
        };
        check(false);
        QVERIFY(!main.specialMenu->menuAction()->isVisible());

        // The chord is taken while the main window has the focus.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QVERIFY(app().AdminSetupMode);
        check(true);
        // A second press does not hide it again.
        QTest::keyClick(&main, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        check(true);
    }

    void enabledExactlyWhenTheWindowOrActionExists()
    {
        MainForm main;
        const auto &table = mainmenu::items();
        QSet<QString> targets;
        for (const auto &item : table)
            if (item.kind == mainmenu::Kind::Window || item.kind == mainmenu::Kind::Command)
                targets.insert(QString::fromLatin1(item.target));

        // Nothing of the other subsystems is there yet. (Hidden items are never
        // enabled: Qt disables what is not visible.)
        for (QAction *a : commands(main))
            if (!kHidden.contains(a->objectName()))
                QVERIFY2(a->isEnabled() == kWorkingAlone.contains(a->objectName()), qPrintable(a->objectName()));

        // A subsystem that registers its window enables its command at once.
        QAction *cities = main.menuBar()->findChild<QAction *>(QStringLiteral("NCITY"));
        QVERIFY(cities && !cities->isEnabled());
        registerProbe(QStringLiteral("A_S_CITY"));
        QVERIFY(cities->isEnabled());
        QAction *certificates = main.menuBar()->findChild<QAction *>(QStringLiteral("N171"));
        QVERIFY(certificates && !certificates->isEnabled());
        registerAction(QStringLiteral("N171"));
        QVERIFY(certificates->isEnabled());
        windows::unregister(QStringLiteral("A_S_CITY"));
        QVERIFY(!cities->isEnabled());

        // With everything registered, every command is enabled; the items
        // that run none stay greyed.
        for (const QString &t : std::as_const(targets))
            if (!windows::isRegistered(t))
                registerAction(t);
        for (QAction *a : commands(main))
            if (!kHidden.contains(a->objectName()))
                QVERIFY2(a->isEnabled() == !kNoCommand.contains(a->objectName()), qPrintable(a->objectName()));
        for (const QString &name : kNoCommand)
            QVERIFY2(main.menuBar()->findChild<QAction *>(name), qPrintable(name));
    }

    void everyCommandOpensItsWindowOrRunsItsAction()
    {
        MainForm main;
        // The program archive is real too, but it would close the connections:
        // a probe takes its place here.
        windows::unregister(QString::fromLatin1(windows::names::kProgramArchive));
        const auto &table = mainmenu::items();
        for (const auto &item : table) {
            const QString t = QString::fromLatin1(item.target);
            if (item.kind == mainmenu::Kind::Window && !windows::isRegistered(t))
                registerProbe(t);
            else if (item.kind == mainmenu::Kind::Command && !windows::isRegistered(t))
                registerAction(t);
        }
        // The shell's own windows are real ones: close them as they come up.
        const QMap<QString, QString> real{{QStringLiteral("NNastroiki"), QStringLiteral("ANastroiki")},
                                          {QStringLiteral("NUserNastroiki"), QStringLiteral("AUserNastroiki")},
                                          {QStringLiteral("NCalculator"), QStringLiteral("sCalculator1")}};
        for (auto it = real.cbegin(); it != real.cend(); ++it) {
            QWidget *window = nullptr;
            QTimer::singleShot(50, [&] {
                window = QApplication::activeModalWidget();
                if (window)
                    window->close();
            });
            main.menuBar()->findChild<QAction *>(it.key())->trigger();
            QVERIFY2(window, qPrintable(it.key()));
            QCOMPARE(window->objectName(), it.value());
            QVERIFY(window == windows::instance(it.value()));
        }

        msg::Script script;
        for (const auto &item : table) {
            if (item.kind != mainmenu::Kind::Window && item.kind != mainmenu::Kind::Command)
                continue;
            const QString t = QString::fromLatin1(item.target);
            if (real.values().contains(t))
                continue;
            QAction *a = main.menuBar()->findChild<QAction *>(QString::fromLatin1(item.name));
            QVERIFY2(a, item.name);
            opened.clear();
            a->trigger();
            QCOMPARE(opened, QStringList{t});
        }

        // The items that do nothing open nothing and say nothing.
        script.clear();
        for (const char *name : {"NSpravka", "NObrabotkaSpravok", "NRaznicaIsh", "NRaznicaVh"}) {
            opened.clear();
            main.menuBar()->findChild<QAction *>(QString::fromLatin1(name))->trigger();
            QVERIFY(opened.isEmpty());
        }
        QVERIFY(script.shown().isEmpty());

        // The payment orders are not there: a notice only.
        main.menuBar()->findChild<QAction *>(QStringLiteral("NPlatPor"))->trigger();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().caption, QStringLiteral("Орвета:Кверант"));
        QCOMPARE(script.shown().first().text, QStringLiteral("Данная функция находится в стадии разработки."));
        QVERIFY(script.shown().first().icon == msg::Icon::Warning);

        // "О программе": the splash without its timer, until a key closes it.
        bool timerRan = true;
        QTimer::singleShot(50, [&] {
            timerRan = main.logo->timer->isActive();
            QVERIFY(main.logo->isVisible());
            QTest::keyClick(main.logo, Qt::Key_Escape);
        });
        main.menuBar()->findChild<QAction *>(QStringLiteral("NAbout"))->trigger();
        QVERIFY(!timerRan);
        QVERIFY(!main.logo->isVisible());
    }

    void commandsWithMoreToDo()
    {
        MainForm main;
        auto item = [&](const char *name) { return main.menuBar()->findChild<QAction *>(QString::fromLatin1(name)); };
        msg::Script script;

        // Payments: the warning first, then the registers, whatever the charges.
        registerProbe(QStringLiteral("A_T_PAY_REESTR"));
        item("NPAY_REESTR")->trigger();
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("Прежде, чем приступить к вводу оплат необходимо рассчитать полное "
                                            "начисление по лицевым счетам. Т.е. должны быть расчитаны начисления, "
                                            "льготы и введены субсидии.")});
        QCOMPARE(opened, QStringList{QStringLiteral("A_T_PAY_REESTR")});

        // Rate recalculation: refused in an archive, also for the administrator.
        registerProbe(QStringLiteral("A_T_STAVKIPER"));
        for (bool admin : {false, true}) {
            opened.clear();
            script.clear();
            app().ArchiveMode = true;
            app().AdminSetupMode = admin;
            item("NSTAVKIPER")->trigger();
            QVERIFY(opened.isEmpty());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
        }
        main.archiveEditChord();
        script.clear();
        item("NSTAVKIPER")->trigger();
        QCOMPARE(opened, QStringList{QStringLiteral("A_T_STAVKIPER")});
        QVERIFY(script.shown().isEmpty());

        // The recalculation and penalty lists start with no account chosen.
        for (const auto &[window, command, field] :
             {std::tuple{"A_T_PER_LS", "NPER_LS", "PER_LS_NOMLS_ID"},
              std::tuple{"A_T_PENI_NACH", "NPENI_NACH", "PENI_NACH_NOMLS_ID"}}) {
            registerProbe(QString::fromLatin1(window));
            auto *w = windows::instanceAs<ProbeWindow>(QString::fromLatin1(window));
            w->setProperty(field, 1234);
            QVariant seen;
            w->onShow = [&] { seen = w->property(field); };
            item(command)->trigger();
            QCOMPARE(seen.toInt(), 0);
        }

        // The account list with deletion: its delete item only for that opening,
        // the residents' final delete hidden.
        registerProbe(QStringLiteral("A_T_LS"));
        registerProbe(QStringLiteral("A_T_GILEC"));
        auto *accounts = windows::instanceAs<ProbeWindow>(QStringLiteral("A_T_LS"));
        auto *residents = windows::instanceAs<ProbeWindow>(QStringLiteral("A_T_GILEC"));
        auto *del = new QAction(QStringLiteral("удалить"), accounts);
        del->setObjectName(QStringLiteral("Ndelete"));
        del->setVisible(false);
        auto *finalDel = new QAction(QStringLiteral("Конечное удаление"), residents);
        finalDel->setObjectName(QStringLiteral("NDeleteEnd"));
        bool deleteShown = false;
        accounts->onShow = [&] { deleteShown = del->isVisible(); };
        item("NLSDelete")->trigger();
        QVERIFY(deleteShown);
        QVERIFY(!del->isVisible());
        QVERIFY(!finalDel->isVisible());
        item("NLS")->trigger();
        QVERIFY(!deleteShown);
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
