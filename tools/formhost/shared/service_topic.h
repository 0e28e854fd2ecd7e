// A service and a topic, as a serve, a connect or a list names them.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_SERVICE_TOPIC_H_
#define RUZID_TOOLS_FORMHOST_SHARED_SERVICE_TOPIC_H_

#include <string>

namespace ruzid::formhost {

struct ServiceTopic {
  std::string service;
  std::string topic;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_SERVICE_TOPIC_H_
