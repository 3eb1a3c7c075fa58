// TCheckString::SearchEditFieldNr over a real form's line edits.
#include "services/uCheckString.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

// The form's children are a label and two line edits whose names differ only in case;
// SearchEditFieldNr must return an index into the form's child list that points at the first line
// edit and skips the label even though its name matches.
TEST(CheckStringFormTest, SearchEditFieldNrFindsTheFirstLineEditByNameIgnoringCase) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* label = new QLabel(&form);
    label->setObjectName(QStringLiteral("edName")); // same name, but no edit box
    auto* first = new QLineEdit(&form);
    first->setObjectName(QStringLiteral("edName"));
    auto* second = new QLineEdit(&form);
    second->setObjectName(QStringLiteral("EDNAME"));
    layout->addWidget(label);
    layout->addWidget(first);
    layout->addWidget(second);

    const TCheckString cs;
    // The list holds every QObject child of the form, the layout included, so the returned index
    // counts non-widget children as well and must be read against this same list.
    const QList<QObject*> components = form.findChildren<QObject*>();
    const int found = cs.SearchEditFieldNr(&form, QStringLiteral("edname"));
    ASSERT_GE(found, 0);
    EXPECT_EQ(components.at(found), first);
    // A name that no line edit carries gives -1, not an index.
    EXPECT_EQ(cs.SearchEditFieldNr(&form, QStringLiteral("edOther")), -1);
    // Only ASCII letters are compared without case.
    second->setObjectName(QStringLiteral("edÄ"));
    // Clearing the first edit's name leaves the renamed second edit as the only candidate, so the
    // -1 below comes from the Ä/ä difference alone.
    first->setObjectName(QString());
    EXPECT_EQ(cs.SearchEditFieldNr(&form, QStringLiteral("edä")), -1);
}
