#include "tools/formhost/shared/command_output.h"

#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

void CommandOutput::Json(const std::string& fields) {
  out_ << "{" << fields << "}\n";
  out_.flush();
}

void CommandOutput::Pair(const std::string& service, const std::string& topic) {
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":\"list\",\"service\":" + JsonString(service) +
         ",\"topic\":" + JsonString(topic));
    return;
  }
  out_ << PlainText(service) << "\t" << PlainText(topic) << "\n";
}

void CommandOutput::SystemItem(const std::string& service, const ItemValue& system) {
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":\"system\",\"service\":" + JsonString(service) +
         ",\"item\":" + JsonString(system.item) + ",\"value\":" + JsonString(system.value));
    return;
  }
  out_ << "  " << PlainText(system.item) << "=" << PlainText(system.value) << "\n";
}

void CommandOutput::Value(const ItemValue& value) {
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":\"request\",\"item\":" + JsonString(value.item) +
         ",\"value\":" + JsonString(value.value));
    return;
  }
  out_ << PlainText(value.item) << "=" << PlainText(value.value) << "\n";
}

void CommandOutput::Update(const std::string& time, const ItemValue& value) {
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":\"advise\",\"time\":" + JsonString(time) +
         ",\"item\":" + JsonString(value.item) + ",\"value\":" + JsonString(value.value));
    return;
  }
  out_ << time << " " << PlainText(value.item) << "=" << PlainText(value.value) << "\n";
  out_.flush();
}

void CommandOutput::Accepted(const std::string& verb) {
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":" + JsonString(verb) + ",\"ok\":true");
    return;
  }
  out_ << "ok\n";
}

int CommandOutput::Failed(const std::string& what, const std::string& error) {
  err_ << "formhost: " << what << ": " << error << "\n";
  err_.flush();
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":\"error\",\"error\":" + JsonString(error) + ",\"message\":" + JsonString(what));
  }
  return 1;
}

void CommandOutput::Mistake(const std::string& problem) {
  if (style_ == OutputStyle::kJson) {
    Json("\"kind\":\"error\",\"error\":\"usage\",\"message\":" + JsonString(problem));
  }
}

void CommandOutput::End(bool ok, bool interrupted) {
  if (style_ == OutputStyle::kJson) {
    Json(std::string("\"kind\":\"end\",\"ok\":") + (ok ? "true" : "false") +
         (interrupted ? ",\"interrupted\":true" : ""));
  }
  out_.flush();
}

}  // namespace ruzid::formhost
