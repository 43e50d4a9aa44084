#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include <memory>

#include "broker/CDlgConnect.h"
#include "config/CRegistry.h"
#include "config/RegistryStore.h"
#include "platform/testing/Scripted.h"
#include "qt/ConnectDialog.h"
#include "tests/qt/QtTestApp.h"

namespace kestrun {
namespace {

TEST(ConnectDialogWidget, ShowsTheModelAndTheOrderSizeOnlyWithAccountSpecifics) {
  testing::TestApplication();
  auto store = RegistryStore::InMemory();
  CRegistry registry(*store);
  testing::ScriptedPrompter prompter;
  CDlgConnect model(registry, prompter, "3", TwsIndex::Tws2);
  model.OnInitDialog();

  qt::ConnectDialog widget(model);
  widget.show();
  widget.FlushPending();
  EXPECT_EQ(widget.windowTitle().toStdString(), "Connect Parameters for Tws2");
  auto* port = qobject_cast<QLineEdit*>(widget.binder().WidgetFor(CDlgConnect::kIdPort));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->text().toStdString(), "7496");
  QWidget* size = widget.binder().WidgetFor(CDlgConnect::kIdOrderSize);
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(size->isVisible());

  auto* box = qobject_cast<QCheckBox*>(widget.binder().WidgetFor(CDlgConnect::kIdAccountSpecifics));
  ASSERT_NE(box, nullptr);
  box->click();
  widget.FlushPending();
  EXPECT_TRUE(model.accountSpecifics());
  EXPECT_TRUE(size->isVisible());
  widget.grab().save(testing::TestOutputPath(QStringLiteral("connect_dialog.png")));
}

}  // namespace
}  // namespace kestrun
