# Sourced inside a network namespace of a test's own: brings loopback up and
# gives the namespace a veth pair holding a documentation address
# (192.0.2.1), so that the resolver answers for IPv4 at all (it asks only for
# the families a host has beyond loopback). Nothing is sent to that address.
ip link set lo up
ip link add test0 type veth peer name test1
ip addr add 192.0.2.1/24 dev test0
ip link set test0 up
ip link set test1 up
