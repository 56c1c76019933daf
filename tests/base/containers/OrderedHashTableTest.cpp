/*
 * Checks OrderedHashTable, whose keys keep the order of their first insertion while each key's
 * object is replaced by later adds. Iteration walks keys in that order, and removeAll empties both
 * the order and the hash, so the order restarts. Also checks that BaseObject<T>::instance forwards
 * its arguments to T's constructor and answers a new object on each call.
 */
#include "base/containers/OrderedHashTable.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(OrderedHashTable, KeysKeepTheirFirstPlaceObjectsTheirLastValue)
{
    const auto table = OrderedHashTable<std::string, int>::instance();
    table->addObject(1, "b");
    table->addObject(2, "a");
    table->addObject(3, "c");
    // "b" again: its object becomes 4 but it keeps its first place, so the key order stays b, a,
    // c.
    table->addObject(4, "b");

    EXPECT_EQ(table->objects(), (std::vector<std::string>{"b", "a", "c"}));
    ASSERT_NE(table->objectForKey("b"), nullptr);
    EXPECT_EQ(*table->objectForKey("b"), 4);
    EXPECT_EQ(table->objectForKey("z"), nullptr);
    // Each key appears once in both the hash and the order, so their sizes agree.
    EXPECT_EQ(table->hashTable().size(), table->orderSet().size());

    std::vector<std::string> walked;
    for (const std::string& key : *table)
        walked.push_back(key);
    EXPECT_EQ(walked, table->objects());

    table->removeAll();
    EXPECT_TRUE(table->objects().empty());
    EXPECT_TRUE(table->hashTable().empty());
    // A key added after emptying starts the order again.
    table->addObject(5, "c");
    EXPECT_EQ(table->objects(), (std::vector<std::string>{"c"}));
}

namespace {

struct Account : BaseObject<Account> {
    Account() = default;
    Account(std::string name, int port) : name(std::move(name)), port(port) {}
    std::string name = "anonymous";
    int port = 21;
};

} // namespace

TEST(BaseObject, InstanceMakesAFreshObjectOfTheDerivedClass)
{
    const std::shared_ptr<Account> plain = Account::instance();
    const std::shared_ptr<Account> other = Account::instance("host", 2121);
    // Each call makes a new object, so two instances never share a pointer.
    EXPECT_NE(plain, Account::instance());
    EXPECT_EQ(plain->name, "anonymous");
    EXPECT_EQ(other->name, "host");
    EXPECT_EQ(other->port, 2121);
}
