// Tests of the traffic: to come.
