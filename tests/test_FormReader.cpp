// The form description reader: components made in order with their properties, handlers
// bound by name, and every unknown name or malformed value an error that names it.
#include "clipboard/ZtClipDetector.h"
#include "vcl/FormReader.h"
#include "vcl/TButton.h"
#include "vcl/TForm.h"
#include "vcl/TMemo.h"
#include "winapi/sim/desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Stands in for an application's form. The reader fills an instance that already exists and asks
// it about names it meets in the text: MethodAddress for a handler and BindField for a component.
// The handler only counts its calls, so a test can tell that a click really arrived here.
class TTestForm : public vcl::TForm {
public:
    explicit TTestForm(vcl::TComponent* owner) : vcl::TForm(owner) {}
    int clicks = 0;
    void Clicked(vcl::TObject*) { ++clicks; }
    vcl::TButton* Button1 = nullptr;

    // The info is built on the first call and then shared, so references to it stay valid. Its
    // name is the one a description's header must give: "object F: TOtherForm" is refused for this
    // form.
    static const vcl::TClassInfo& StaticClassInfo() {
        static const vcl::TClassInfo info{
            u"TTestForm", &vcl::TForm::StaticClassInfo(), {}, nullptr};
        return info;
    }
    const vcl::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    // The event returned is bound to this very form, so it must not be fired once the form is
    // gone. An empty result is how the form says it has no such handler, as for 'Nope' in the
    // error table.
    std::optional<vcl::TNotifyEvent> MethodAddress(std::u16string_view name) override {
        if (vcl::SameText(name, u"Clicked"))
            return vcl::TNotifyEvent::Of<&TTestForm::Clicked>(this);
        return std::nullopt;
    }
    // False means only that the form keeps no field of that name, which is no error: Memo1 and
    // Detector in kGood have none and still read well.
    bool BindField(std::u16string_view name, vcl::TComponent* c) override {
        if (!vcl::SameText(name, u"Button1"))
            return false;
        // The cast is checked, so a component of another class under this name leaves the field
        // null, although the name still counts as bound.
        Button1 = dynamic_cast<vcl::TButton*>(c);
        return true;
    }
};

class FormReaderTest : public ::testing::Test {
protected:
    // Only the classes of child components are registered, since the form itself is made here and
    // handed to the reader. One test calls this again for each of its cases, so registering a
    // class twice has to be harmless.
    void SetUp() override {
        sim::Reset();
        vcl::RegisterComponentClass(vcl::TButton::StaticClassInfo());
        vcl::RegisterComponentClass(vcl::TMemo::StaticClassInfo());
        vcl::RegisterComponentClass(TZtClipDetector::StaticClassInfo());
        form = std::make_unique<TTestForm>(nullptr);
    }
    // The message of the error that reading the text raises, or "" when it reads.
    std::u16string ErrorOf(std::u16string_view text) {
        // Only read errors become text; an exception of another type passes through and fails the
        // test.
        try {
            vcl::ReadComponent(*form, text);
        } catch (const vcl::EReadError& e) {
            return e.Message();
        }
        return u"";
    }
    std::unique_ptr<TTestForm> form;
};

// A doubled quote inside a string stands for one quote, and #13#10 between the quoted parts adds
// characters by code, so the caption reads as It's a form, CR, LF, x.
constexpr char16_t kGood[] = uR"(object Form1: TTestForm
  Caption = 'It''s a form'#13#10'x'
  ClientWidth = 300
  ClientHeight = 200
  Color = clBtnFace
  Font.Style = [fsBold, fsItalic]
  object Button1: TButton
    Left = 1
    Top = 2
    Width = 30
    Height = 20
    Caption = 'Go'
    OnClick = Clicked
  end
  object Memo1: TMemo
    Anchors = []
    Lines.Strings = (
      'one'
      'two')
  end
  object Detector: TZtClipDetector
    IgnoreFirst = False
  end
end)";

TEST_F(FormReaderTest, BuildsTheComponentsInOrderWithTheirProperties) {
    ASSERT_EQ(ErrorOf(kGood), u"");
    EXPECT_EQ(form->Name(), u"Form1");
    EXPECT_EQ(form->Caption(), u"It's a form\r\nx");
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->Font().Style(), vcl::fsBold | vcl::fsItalic);
    // The count must hold before the list is indexed below, hence an assertion that ends the test.
    ASSERT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(form->Components()[0]->Name(), u"Button1");
    EXPECT_EQ(form->Components()[1]->Name(), u"Memo1");
    EXPECT_EQ(form->Components()[2]->Name(), u"Detector");

    ASSERT_NE(form->Button1, nullptr);
    EXPECT_EQ(form->Button1, form->Components()[0]);
    EXPECT_EQ(form->Button1->Parent(), form.get());
    EXPECT_EQ(form->Button1->Left(), 1);
    EXPECT_EQ(form->Button1->Height(), 20);
    EXPECT_EQ(form->Button1->Caption(), u"Go");
    // Clicking runs the handler that was bound by the name Clicked, which takes the count from 0
    // to 1.
    form->Button1->Click();
    EXPECT_EQ(form->clicks, 1);

    // This cast is unchecked and relies on the memo being the second component, in the order of
    // the description.
    auto* memo = static_cast<vcl::TMemo*>(form->Components()[1]);
    // Each line, the last included, ends with CR LF, so two lines of three letters give ten
    // characters.
    EXPECT_EQ(memo->Lines().Text(), u"one\r\ntwo\r\n");
    EXPECT_EQ(memo->Anchors(), 0);
    EXPECT_FALSE(static_cast<TZtClipDetector*>(form->Components()[2])->IgnoreFirst());
    // The loading flag must be gone once reading is over.
    EXPECT_EQ(form->ComponentState() & vcl::csLoading, 0u);
}

TEST_F(FormReaderTest, UnknownNamesAndBadValuesAreErrorsThatNameThem) {
    struct Case {
        const char16_t* text;
        const char16_t* names; // the message holds this
    } cases[] = {
        {u"object F: TTestForm\n  object B: TBogus\n  end\nend", u"unknown class 'TBogus'"},
        {u"object F: TTestForm\n  Colr = clBtnFace\nend", u"unknown property 'Colr' of TTestForm"},
        {u"object F: TTestForm\n  object B: TButton\n    OnClick = Nope\n  end\nend",
         u"unknown handler 'Nope' of TTestForm"},
        {u"object F: TTestForm\n  object M: TMemo\n    Text = 'x'\n  end\nend",
         u"unknown property 'Text' of TMemo"},
        {u"object F: TTestForm\n  Position = poNowhere\nend", u"unknown value 'poNowhere'"},
        {u"object F: TTestForm\n  Font.Style = [fsBold, fsHuge]\nend",
         u"unknown set element 'fsHuge'"},
        {u"object F: TTestForm\n  ClientWidth = 'wide'\nend", u"expected an integer"},
        {u"object F: TTestForm\n  Caption = 'open\nend", u"unterminated string"},
        {u"object F: TTestForm\n  Caption = 'x'\n", u"expected a property, 'object' or 'end'"},
        {u"object F: TOtherForm\nend", u"the description is of class 'TOtherForm'"},
        {u"object F: TTestForm\n  object B: TButton\n  end\n  object B: TButton\n  end\nend",
         u"duplicate component name 'B'"},
        {u"object F: TTestForm\nend\nextra", u"expected the end of the description"},
        {u"object F: TTestForm\n  ClientWidth = 99999999999\nend", u"number out of range"},
        {u"object F: TTestForm\n  Color = 123\nend", u"system colour"},
        {u"object F: TTestForm\n  Caption = #\nend", u"character code"},
        {u"", u"expected 'object'"},
    };
    for (const Case& c : cases) {
        // Each case needs a new form: a component B left by an earlier case could otherwise turn
        // up as a duplicate name in a later one.
        SetUp();
        std::u16string message = ErrorOf(c.text);
        EXPECT_NE(message.find(c.names), std::u16string::npos)
            << vcl::ToUtf8(c.text) << "\n  gave: " << vcl::ToUtf8(message);
        EXPECT_NE(message.find(u"line "), std::u16string::npos) << vcl::ToUtf8(message);
    }
}

TEST_F(FormReaderTest, AnErrorNamesItsLineAndColumn) {
    // Lines and columns count from 1: Bogus stands on the third line after four spaces, hence
    // column 5, the start of the name.
    std::u16string message = ErrorOf(u"object F: TTestForm\n  Caption = 'x'\n    Bogus = 1\nend");
    EXPECT_NE(message.find(u"line 3, column 5"), std::u16string::npos) << vcl::ToUtf8(message);
}

TEST_F(FormReaderTest, AMissingResourceIsAnError) {
    EXPECT_THROW(vcl::ReadComponentRes(*form, u"NOSUCHFORM"), vcl::EReadError);
}

} // namespace
