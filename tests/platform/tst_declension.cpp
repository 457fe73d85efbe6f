#include "platform/declension.h"

#include <QtTest>

#include <limits>

using padeg::declineFio;
using padeg::Sex;

namespace {
QString declined(const QString &fio, int caseNo)
{
    QString out;
    const int rc = declineFio(fio, caseNo, out);
    return rc == -1 ? QStringLiteral("<invalid>") : out;
}
} // namespace

class DeclensionTest : public QObject {
    Q_OBJECT

private slots:
    void genitiveAndDative_data();
    void genitiveAndDative();
    void allSixCases_data();
    void allSixCases();
    void keepsCapitalisationAndSpacing_data();
    void keepsCapitalisationAndSpacing();
    void sexOfFio_data();
    void sexOfFio();
    void invalidCaseNumber_data();
    void invalidCaseNumber();
};

void DeclensionTest::genitiveAndDative_data()
{
    QTest::addColumn<QString>("fio");
    QTest::addColumn<QString>("genitive");
    QTest::addColumn<QString>("dative");

    // Possessive surnames, both sexes.
    QTest::newRow("-ов") << "Иванов Иван Иванович" << "Иванова Ивана Ивановича" << "Иванову Ивану Ивановичу";
    QTest::newRow("-ова") << "Иванова Анна Ивановна" << "Ивановой Анны Ивановны" << "Ивановой Анне Ивановне";
    QTest::newRow("-ев") << "Лебедев Андрей Петрович" << "Лебедева Андрея Петровича" << "Лебедеву Андрею Петровичу";
    QTest::newRow("-ёва") << "Соловьёва Мария Павловна" << "Соловьёвой Марии Павловны" << "Соловьёвой Марии Павловне";
    QTest::newRow("-ин") << "Пушкин Илья Сергеевич" << "Пушкина Ильи Сергеевича" << "Пушкину Илье Сергеевичу";
    QTest::newRow("-ина") << "Ильина Наталья Игоревна" << "Ильиной Натальи Игоревны" << "Ильиной Наталье Игоревне";
    QTest::newRow("-ын") << "Лисицын Никита Львович" << "Лисицына Никиты Львовича" << "Лисицыну Никите Львовичу";
    // Adjectival surnames.
    QTest::newRow("-ский") << "Достоевский Фёдор Михайлович" << "Достоевского Фёдора Михайловича" << "Достоевскому Фёдору Михайловичу";
    QTest::newRow("-ская") << "Достоевская Любовь Фёдоровна" << "Достоевской Любови Фёдоровны" << "Достоевской Любови Фёдоровне";
    QTest::newRow("-цкий") << "Вишневецкий Олег Юрьевич" << "Вишневецкого Олега Юрьевича" << "Вишневецкому Олегу Юрьевичу";
    QTest::newRow("-цкой") << "Трубецкой Павел Петрович" << "Трубецкого Павла Петровича" << "Трубецкому Павлу Петровичу";
    QTest::newRow("-ой") << "Толстой Лев Николаевич" << "Толстого Льва Николаевича" << "Толстому Льву Николаевичу";
    QTest::newRow("-ая") << "Толстая Ольга Львовна" << "Толстой Ольги Львовны" << "Толстой Ольге Львовне";
    QTest::newRow("-кий") << "Горький Пётр Ильич" << "Горького Петра Ильича" << "Горькому Петру Ильичу";
    QTest::newRow("-жий") << "Рыжий Юрий Васильевич" << "Рыжего Юрия Васильевича" << "Рыжему Юрию Васильевичу";
    QTest::newRow("-ый") << "Белый Игорь Андреевич" << "Белого Игоря Андреевича" << "Белому Игорю Андреевичу";
    // Consonant-final surnames: men's decline, women's do not.
    QTest::newRow("-ук male") << "Шевчук Дмитрий Олегович" << "Шевчука Дмитрия Олеговича" << "Шевчуку Дмитрию Олеговичу";
    QTest::newRow("-ар male") << "Гончар Николай Иванович" << "Гончара Николая Ивановича" << "Гончару Николаю Ивановичу";
    QTest::newRow("-ич male") << "Петрович Ян Андреевич" << "Петровича Яна Андреевича" << "Петровичу Яну Андреевичу";
    QTest::newRow("-ь male") << "Бондарь Игорь Ильич" << "Бондаря Игоря Ильича" << "Бондарю Игорю Ильичу";
    QTest::newRow("-ай male") << "Гайдай Леонид Иович" << "Гайдая Леонида Иовича" << "Гайдаю Леониду Иовичу";
    QTest::newRow("short -ой") << "Цой Виктор Робертович" << "Цоя Виктора Робертовича" << "Цою Виктору Робертовичу";
    QTest::newRow("-ук female") << "Шевчук Ольга Николаевна" << "Шевчук Ольги Николаевны" << "Шевчук Ольге Николаевне";
    QTest::newRow("-ь female") << "Бондарь Нина Ильинична" << "Бондарь Нины Ильиничны" << "Бондарь Нине Ильиничне";
    QTest::newRow("-ич female") << "Петрович Ксения Андреевна" << "Петрович Ксении Андреевны" << "Петрович Ксении Андреевне";
    // Surnames in -а/-я decline alike for both sexes.
    QTest::newRow("-ка male") << "Глинка Михаил Иванович" << "Глинки Михаила Ивановича" << "Глинке Михаилу Ивановичу";
    QTest::newRow("-ша male") << "Кваша Игорь Владимирович" << "Кваши Игоря Владимировича" << "Кваше Игорю Владимировичу";
    QTest::newRow("-я female") << "Зозуля Мария Петровна" << "Зозули Марии Петровны" << "Зозуле Марии Петровне";
    QTest::newRow("-ия male") << "Берия Лаврентий Павлович" << "Берии Лаврентия Павловича" << "Берии Лаврентию Павловичу";
    QTest::newRow("-ина male") << "Дубина Олег Петрович" << "Дубины Олега Петровича" << "Дубине Олегу Петровичу";
    QTest::newRow("-ма male") << "Кузьмин Фома Лукич" << "Кузьмина Фомы Лукича" << "Кузьмину Фоме Лукичу";
    // Indeclinable surnames.
    QTest::newRow("-ко") << "Шевченко Тарас Григорьевич" << "Шевченко Тараса Григорьевича" << "Шевченко Тарасу Григорьевичу";
    QTest::newRow("-ко female") << "Шевченко Галина Петровна" << "Шевченко Галины Петровны" << "Шевченко Галине Петровне";
    QTest::newRow("-их female") << "Черных Анна Ивановна" << "Черных Анны Ивановны" << "Черных Анне Ивановне";
    QTest::newRow("-их male") << "Долгих Сергей Иванович" << "Долгих Сергея Ивановича" << "Долгих Сергею Ивановичу";
    QTest::newRow("-о") << "Дурново Пётр Николаевич" << "Дурново Петра Николаевича" << "Дурново Петру Николаевичу";
    QTest::newRow("-е") << "Гоглидзе Давид Шалвович" << "Гоглидзе Давида Шалвовича" << "Гоглидзе Давиду Шалвовичу";
    QTest::newRow("-и") << "Руставели Нино Георгиевна" << "Руставели Нино Георгиевны" << "Руставели Нино Георгиевне";
    QTest::newRow("-иа") << "Гарсиа Хосе Антонович" << "Гарсиа Хосе Антоновича" << "Гарсиа Хосе Антоновичу";
    // Double-barrelled surnames decline in each part.
    QTest::newRow("double male") << "Иванов-Петров Олег Иванович" << "Иванова-Петрова Олега Ивановича" << "Иванову-Петрову Олегу Ивановичу";
    QTest::newRow("double female") << "Иванова-Петрова Елена Олеговна" << "Ивановой-Петровой Елены Олеговны" << "Ивановой-Петровой Елене Олеговне";
    QTest::newRow("double adjectival") << "Римский-Корсаков Николай Андреевич" << "Римского-Корсакова Николая Андреевича" << "Римскому-Корсакову Николаю Андреевичу";
    QTest::newRow("double female indeclinable part") << "Шевчук-Иванова Ольга Петровна" << "Шевчук-Ивановой Ольги Петровны" << "Шевчук-Ивановой Ольге Петровне";
    // Patronymics of two words stay as they are.
    QTest::newRow("оглы") << "Мамедов Ахмед Гусейн оглы" << "Мамедова Ахмеда Гусейн оглы" << "Мамедову Ахмеду Гусейн оглы";
    QTest::newRow("кызы") << "Алиева Лейла Гасан кызы" << "Алиевой Лейлы Гасан кызы" << "Алиевой Лейле Гасан кызы";
    // Surname particles.
    QTest::newRow("фон") << "фон Визин Денис Иванович" << "фон Визина Дениса Ивановича" << "фон Визину Денису Ивановичу";
}

void DeclensionTest::genitiveAndDative()
{
    QFETCH(QString, fio);
    QFETCH(QString, genitive);
    QFETCH(QString, dative);
    QCOMPARE(declined(fio, 2), genitive);
    QCOMPARE(declined(fio, 3), dative);
}

void DeclensionTest::allSixCases_data()
{
    QTest::addColumn<QString>("fio");
    QTest::addColumn<QStringList>("cases");
    QTest::newRow("-ов male") << "Иванов Иван Иванович"
        << QStringList{"Иванов Иван Иванович", "Иванова Ивана Ивановича", "Иванову Ивану Ивановичу",
                       "Иванова Ивана Ивановича", "Ивановым Иваном Ивановичем", "Иванове Иване Ивановиче"};
    QTest::newRow("-ова female") << "Иванова Анна Ивановна"
        << QStringList{"Иванова Анна Ивановна", "Ивановой Анны Ивановны", "Ивановой Анне Ивановне",
                       "Иванову Анну Ивановну", "Ивановой Анной Ивановной", "Ивановой Анне Ивановне"};
    QTest::newRow("Лев") << "Толстой Лев Николаевич"
        << QStringList{"Толстой Лев Николаевич", "Толстого Льва Николаевича", "Толстому Льву Николаевичу",
                       "Толстого Льва Николаевича", "Толстым Львом Николаевичем", "Толстом Льве Николаевиче"};
    QTest::newRow("Любовь") << "Достоевская Любовь Фёдоровна"
        << QStringList{"Достоевская Любовь Фёдоровна", "Достоевской Любови Фёдоровны", "Достоевской Любови Фёдоровне",
                       "Достоевскую Любовь Фёдоровну", "Достоевской Любовью Фёдоровной", "Достоевской Любови Фёдоровне"};
    QTest::newRow("Илья") << "Горький Илья Дмитриевич"
        << QStringList{"Горький Илья Дмитриевич", "Горького Ильи Дмитриевича", "Горькому Илье Дмитриевичу",
                       "Горького Илью Дмитриевича", "Горьким Ильёй Дмитриевичем", "Горьком Илье Дмитриевиче"};
    QTest::newRow("Дмитрий") << "Шевчук Дмитрий Игоревич"
        << QStringList{"Шевчук Дмитрий Игоревич", "Шевчука Дмитрия Игоревича", "Шевчуку Дмитрию Игоревичу",
                       "Шевчука Дмитрия Игоревича", "Шевчуком Дмитрием Игоревичем", "Шевчуке Дмитрии Игоревиче"};
    QTest::newRow("Мария") << "Зозуля Мария Ильинична"
        << QStringList{"Зозуля Мария Ильинична", "Зозули Марии Ильиничны", "Зозуле Марии Ильиничне",
                       "Зозулю Марию Ильиничну", "Зозулей Марией Ильиничной", "Зозуле Марии Ильиничне"};
    QTest::newRow("Андрей") << "Лебедев Андрей Павлович"
        << QStringList{"Лебедев Андрей Павлович", "Лебедева Андрея Павловича", "Лебедеву Андрею Павловичу",
                       "Лебедева Андрея Павловича", "Лебедевым Андреем Павловичем", "Лебедеве Андрее Павловиче"};
    QTest::newRow("Наталья") << "Ильина Наталья Игоревна"
        << QStringList{"Ильина Наталья Игоревна", "Ильиной Натальи Игоревны", "Ильиной Наталье Игоревне",
                       "Ильину Наталью Игоревну", "Ильиной Натальей Игоревной", "Ильиной Наталье Игоревне"};
    QTest::newRow("Никита") << "Гончар Никита Петрович"
        << QStringList{"Гончар Никита Петрович", "Гончара Никиты Петровича", "Гончару Никите Петровичу",
                       "Гончара Никиту Петровича", "Гончаром Никитой Петровичем", "Гончаре Никите Петровиче"};
    QTest::newRow("Ольга -ская") << "Вишневская Ольга Павловна"
        << QStringList{"Вишневская Ольга Павловна", "Вишневской Ольги Павловны", "Вишневской Ольге Павловне",
                       "Вишневскую Ольгу Павловну", "Вишневской Ольгой Павловной", "Вишневской Ольге Павловне"};
}

void DeclensionTest::allSixCases()
{
    QFETCH(QString, fio);
    QFETCH(QStringList, cases);
    for (int c = 1; c <= 6; ++c)
        QCOMPARE(declined(fio, c), cases[c - 1]);
}

void DeclensionTest::keepsCapitalisationAndSpacing_data()
{
    QTest::addColumn<QString>("fio");
    QTest::addColumn<int>("caseNo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper") << "ИВАНОВ ИВАН ИВАНОВИЧ" << 3 << "ИВАНОВУ ИВАНУ ИВАНОВИЧУ";
    QTest::newRow("upper Пётр") << "СИДОРОВ ПЁТР ПАВЛОВИЧ" << 2 << "СИДОРОВА ПЕТРА ПАВЛОВИЧА";
    QTest::newRow("upper female") << "ДОСТОЕВСКАЯ АННА ФЁДОРОВНА" << 2 << "ДОСТОЕВСКОЙ АННЫ ФЁДОРОВНЫ";
    QTest::newRow("lower") << "иванова анна ивановна" << 2 << "ивановой анны ивановны";
    QTest::newRow("no patronymic") << "Иванов Иван " << 2 << "Иванова Ивана ";
    QTest::newRow("no given name") << "Иванова  Петровна" << 3 << "Ивановой  Петровне";
    QTest::newRow("surname only") << "Сидорова" << 2 << "Сидоровой";
    QTest::newRow("initials") << "Иванов И.И." << 2 << "Иванова И.И.";
    QTest::newRow("latin") << "Smith John" << 2 << "Smith John";
    QTest::newRow("empty") << "" << 2 << "";
}

void DeclensionTest::keepsCapitalisationAndSpacing()
{
    QFETCH(QString, fio);
    QFETCH(int, caseNo);
    QFETCH(QString, expected);
    QCOMPARE(declined(fio, caseNo), expected);
}

void DeclensionTest::sexOfFio_data()
{
    QTest::addColumn<QString>("fio");
    QTest::addColumn<bool>("female");
    QTest::newRow("patronymic -вич") << "Шевченко Саша Петрович" << false;
    QTest::newRow("patronymic -вна") << "Шевченко Саша Петровна" << true;
    QTest::newRow("patronymic -ична") << "Бондарь Нина Ильинична" << true;
    QTest::newRow("оглы") << "Мамедов Ахмед Гусейн оглы" << false;
    QTest::newRow("кызы") << "Мамедова Лейла Гасан кызы" << true;
    QTest::newRow("given -а") << "Шевчук Ольга" << true;
    QTest::newRow("male given -а") << "Шевчук Никита" << false;
    QTest::newRow("female given -ь") << "Бондарь Любовь" << true;
    QTest::newRow("male given -ь") << "Бондарь Игорь" << false;
    QTest::newRow("female given in consonant") << "Иванова Кармен" << true;
    QTest::newRow("consonant given outweighs surname") << "Дубина Олег" << false;
    QTest::newRow("given in -о, surname decides") << "Иванова Нино" << true;
    QTest::newRow("unisex name, surname decides") << "Иванов Саша" << false;
    QTest::newRow("consonant given name") << "Смит Джон" << false;
    QTest::newRow("latin given name, surname decides") << "Иванова Anna" << true;
    QTest::newRow("nothing tells") << "Шевченко" << false;
}

void DeclensionTest::sexOfFio()
{
    QFETCH(QString, fio);
    QFETCH(bool, female);
    QCOMPARE(padeg::sexOfFio(fio) == Sex::Female, female);
}

void DeclensionTest::invalidCaseNumber_data()
{
    QTest::addColumn<int>("caseNo");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("7") << 7 << -1;
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("int min") << std::numeric_limits<int>::min() << -1;
    QTest::newRow("int max") << std::numeric_limits<int>::max() << -1;
    for (int c = 1; c <= 6; ++c)
        QTest::addRow("%d valid", c) << c << 0;
}

void DeclensionTest::invalidCaseNumber()
{
    QFETCH(int, caseNo);
    QFETCH(int, expected);
    QString out = QStringLiteral("left over");
    QCOMPARE(declineFio(QStringLiteral("Иванов Иван Иванович"), caseNo, out), expected);
    if (expected == -1)
        QVERIFY(out.isEmpty());
    else
        QVERIFY(out.startsWith(QStringLiteral("Иванов")));
}

QTEST_GUILESS_MAIN(DeclensionTest)
#include "tst_declension.moc"
