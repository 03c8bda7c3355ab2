-- Units.lua: the pedestrians of the city: the walk surface's settings, the zones with their
-- doors, crossings and points of interest, the walking pedestrians' behaviour and
-- conversations, and the static drivers in the cars.

LoadSurface = true
SaveSurface = true
UnitSurface = "Unit_walk_01"
WidthCells = 500
HeightCells = 500

BlendedAnimationTime = 0.2
DoorUseInterval = 3
POITimeMin = 5.0
POITimeMax = 10.0
PeopleTalkTimeMin = 5
PeopleTalkTimeMax = 10
PeopleTalkAnimationLengthMin = 2
PeopleTalkAnimationLengthMax = 3
PeopleSeekNewTalkTime = 30
PeopleTalkDistance = 1

US_INACTIVE = 0
US_MOVING_TO_DESTINATION = 1
US_WAITING = 2
US_GOING_THROUGH_PORTAL = 3

---------------------------------------------------------------------------------------------
-- The city: its zones, each with its most pedestrians that may appear in it, its doors (public
-- places, automatic doors, doors that need no opening) and its crossings to other zones.
---------------------------------------------------------------------------------------------

ZoneTable = {
	{
		name = "North", maximum = 0,
		doors = {
			{20}, {21}, {22}, {23}, {27}, {28, automatic = true}, {4}, {6, public = true},
			{8, public = true}, {9, public = true}, {37}, {38}, {41, public = true}, {42, public = true},
		},
		portals = {
			{"Crosswalk_01_03", "Center"}, {"Crosswalk_01_04", "Center"},
			{"Crosswalk_02_03", "Center"}, {"Crosswalk_02_04", "Center"},
			{"Crosswalk_03_03", "Center"}, {"Crosswalk_03_04", "Center"},
		},
	},
	{
		name = "Center", maximum = 1,
		doors = {
			{1, public = true}, {2, public = true}, {3}, {5, public = true}, {7}, {10}, {11}, {12},
			{13, public = true}, {14}, {15}, {16, public = true}, {17, public = true},
			{18, public = true}, {19, public = true}, {24, public = true}, {29}, {30}, {31}, {32},
			{35, public = true}, {36},
		},
		portals = {
			{"Crosswalk_01_01", "North"}, {"Crosswalk_01_02", "North"},
			{"Crosswalk_02_01", "North"}, {"Crosswalk_02_02", "North"},
			{"Crosswalk_03_01", "North"}, {"Crosswalk_03_02", "North"},
			{"Crosswalk_04_01", "South"}, {"Crosswalk_04_02", "South"},
		},
	},
	{
		name = "South", maximum = 0,
		doors = {{25, public = true}, {26, public = true, needsOpening = false}},
		portals = {{"Crosswalk_04_03", "Center"}, {"Crosswalk_04_04", "Center"}},
	},
}

-- The walking pedestrians' four groups: how many of each appear, from which models.
PedestrianGroups = {
	{count = 2, models = {"Unit_adult_m_summer_01_01", "Unit_adult_m_summer_01_02"}},
	{count = 3, models = {"Unit_adult_f_summer_01_01", "Unit_adult_f_summer_02_01", "Unit_adult_f_summer_02_02"}},
	{
		count = 7,
		models = {
			"Unit_young_m_summer_01_01", "Unit_young_m_summer_01_02", "Unit_young_m_summer_02_01",
			"Unit_young_m_summer_02_02", "Unit_young_m_summer_03_01", "Unit_young_m_summer_04_01",
			"Unit_young_m_summer_04_02",
		},
	},
	{
		count = 6,
		models = {
			"Unit_young_f_summer_01_01", "Unit_young_f_summer_01_02", "Unit_young_f_summer_02_01",
			"Unit_young_f_summer_02_02", "Unit_young_f_summer_02_03", "Unit_young_f_summer_02_04",
		},
	},
}

-- Frames of the walking pedestrians' skeletal animations.
AdultAnimations = {
	{"Look1", 0, 36}, {"Look2", 37, 73}, {"Stand", 75, 79}, {"Open", 80, 150}, {"Knock", 151, 201},
	{"Talk1", 202, 242}, {"Talk2", 243, 293}, {"Talk3", 294, 354}, {"Walk", 355, 391},
	{"Drive", 392, 393}, {"Seat", 394, 395},
}
KidAnimations = {
	{"Look1", 0, 36}, {"Look2", 37, 73}, {"Stand", 75, 79}, {"Open", 80, 150}, {"Knock", 151, 201},
	{"Talk1", 202, 242}, {"Talk2", 243, 293}, {"Talk3", 294, 354}, {"Walk", 355, 379},
	{"Run", 380, 396}, {"Seat", 397, 398}, {"Ride", 399, 400},
}
TalkAnimations = {"Stand", "Talk1", "Talk2", "Talk3"}

-- The drivers: who sits in the cars' driver seats, and the seats' names.
DriverModels = {
	"Unit_adult_m_summer_01_01", "Unit_adult_m_summer_01_02", "Unit_adult_f_summer_01_01",
	"Unit_adult_f_summer_02_01", "Unit_adult_f_summer_02_02",
}
DriverFrames = {{392, 393}}
DriverSeats = {
	{group = 8, pattern = "Pickup.*_driver_position_CarClone_.*", copies = 1},
	{group = 9, pattern = "Sedan.*_driver_position_CarClone_.*", copies = 2},
}
DriverPasses = 3
StaticParking = {-1000000, -1000000, -10000}

Zones = {}
ZonesByName = {}
Pedestrians = {}
PedestrianOf = {}
StaticGroups = {}
StaticUnitOf = {}

---------------------------------------------------------------------------------------------
-- The zones: their doors, crossings and points of interest as the scene has them.
---------------------------------------------------------------------------------------------

-- The scene's object of that name, or nil without a word in the log.
function FindObject(name)
	if not MainScene:HasObject(name) then
		return nil
	end
	return MainScene:GetObject(name)
end

function FindGeomObject(name)
	if not MainScene:HasObject(name) then
		return nil
	end
	return MainScene:GetGeomObject(name)
end

-- A door of the table as the scene has it: nil when its mesh or a dummy is missing.
function MakeDoor(entry)
	local number = string.format("%02d", entry[1])
	local mesh = FindGeomObject("Door_" .. number)
	local inDummy = FindObject("In_Dummy" .. number)
	local outDummy = FindObject("Out_Dummy" .. number)
	if not (mesh and inDummy and outDummy) then
		return nil
	end
	mesh:AddAnimation("Open", 0, 19)
	mesh:AddAnimation("Close", 19, 39)
	local needsOpening = true
	if entry.needsOpening == false then
		needsOpening = false
	end
	return {
		index = entry[1], mesh = mesh, inDummy = inDummy, outDummy = outDummy,
		occupied = false, occupant = nil, used = 0, weight = entry.weight or 1, lastUse = nil,
		public = entry.public or false, automatic = entry.automatic or false, needsOpening = needsOpening,
	}
end

-- A crossing: nil when a dummy or its target is missing.
function MakePortal(entry)
	local inDummy = FindGeomObject(entry[1] .. "_in")
	local outDummy = FindGeomObject(entry[1] .. "_out")
	if not (inDummy and outDummy and entry[2]) then
		return nil
	end
	return {
		name = entry[1], inName = entry[1] .. "_in", inDummy = inDummy, outDummy = outDummy,
		target = entry[2], occupied = false, occupant = nil,
	}
end

-- "Poi_", the zone in lower case, "_" and 01, 02, ... until the first missing one.
function FindPointsOfInterest(zoneName)
	local points = {}
	for i = 1, 100 do
		local object = FindObject(string.format("Poi_%s_%02d", string.lower(zoneName), i))
		if not object then
			break
		end
		table.insert(points, {object = object, occupied = false, occupant = nil})
	end
	return points
end

function AppendFound(list, value)
	if value ~= nil then
		table.insert(list, value)
	end
end

function InitZones()
	Zones = {}
	ZonesByName = {}
	for _, entry in ipairs(ZoneTable) do
		local zone = {name = entry.name, count = 0, maximum = entry.maximum, doors = {}, portals = {}}
		for _, door in ipairs(entry.doors) do
			AppendFound(zone.doors, MakeDoor(door))
		end
		for _, portal in ipairs(entry.portals) do
			AppendFound(zone.portals, MakePortal(portal))
		end
		zone.pois = FindPointsOfInterest(entry.name)
		table.insert(Zones, zone)
		ZonesByName[zone.name] = zone
	end
end

-- A door rests for DoorUseInterval seconds after each use.
function IsDoorFree(door, now)
	return not door.occupied and (door.lastUse == nil or now - door.lastUse > DoorUseInterval)
end

-- The free door used least (the first on ties), or nil.
function FindFreeDoor(zone, now)
	local best = nil
	for _, door in ipairs(zone.doors) do
		if IsDoorFree(door, now) and (best == nil or door.used < best.used) then
			best = door
		end
	end
	return best
end

function OccupyDoor(door, pedestrian)
	door.occupied = true
	door.occupant = pedestrian
end

-- Each use counts 1 / weight, and starts the door's rest.
function ReleaseDoor(door, now)
	door.occupied = false
	door.occupant = nil
	door.used = door.used + 1 / door.weight
	door.lastUse = now
end

-- Where a new pedestrian appears: the zones in random order, the first with room and a free
-- door. The zone and the door, or nil.
function ChooseOrigin(now)
	for _, zone in ipairs(Shuffled(Zones)) do
		if zone.count < zone.maximum then
			local door = FindFreeDoor(zone, now)
			if door then
				return zone, door
			end
		end
	end
	return nil
end

-- A random entry of the list that is not occupied and is not the one to leave out; nil when
-- there is none.
function RandomFreeEntry(list, except)
	local free = {}
	for _, entry in ipairs(list) do
		if not entry.occupied and entry ~= except then
			table.insert(free, entry)
		end
	end
	if #free == 0 then
		return nil
	end
	return free[math.random(1, #free)]
end

function FindFreePointOfInterest(zone, last)
	return RandomFreeEntry(zone.pois, last)
end

function FindFreePortal(zone)
	return RandomFreeEntry(zone.portals)
end

---------------------------------------------------------------------------------------------
-- Creating the pedestrians.
---------------------------------------------------------------------------------------------

-- Hardware skinning, no ambient colour and the skinned effect for every mesh of the figure.
function PrepareFigure(meshName)
	local geometry = UnitScene and UnitScene:GetGeomObject(meshName)
	if not geometry then
		return
	end
	geometry:SetEnableHardwareSkinning(true)
	geometry:EnableAmbient(false, true)
	for i = 0, geometry:GetNumMeshes() - 1 do
		geometry:GetMesh(i):GetMaterial():SetEffectNameTemplate("DiffuseSkin")
	end
end

-- A tuning value, 0 when there is none.
function CtrlValue(path)
	return Proxy:GetCtrlValue(path) or 0
end

function SetPedestrianSpeeds(pedestrian)
	local unit = pedestrian.unit
	local prefix = string.sub(pedestrian.model, 1, -4)
	pedestrian.speed = CtrlValue("Units.People.Speeds." .. prefix) * (1 + math.random() * 0.2)
	unit:SetSpeed(pedestrian.speed)
	unit:AddSpeedDependentAnimation("Walk", CtrlValue("Units.People.OrigSpeeds." .. prefix))
	unit:SetVariable("MoveAnimation", "Walk")
	if pedestrian.kid then
		local run = CtrlValue("Units.People.Speeds." .. pedestrian.model .. "_Run")
		unit:SetVariable("SpeedWalk", tostring(pedestrian.speed))
		unit:SetVariable("SpeedRun", tostring(run))
		unit:AddSpeedDependentAnimation("Run", CtrlValue("Units.People.OrigSpeeds." .. pedestrian.model .. "_Run"))
	end
end

-- The unit's bones and mesh: the suffix is what a cloned mesh's name has after the model's.
function FigureNames(unit, model)
	local mesh = unit:GetGeomObjectName()
	local suffix = string.sub(mesh, #model + 1)
	return mesh, model .. "_armature" .. suffix, model .. "_armature#Unit_Pelvis" .. suffix, suffix
end

function AddPedestrian(manager, model, material)
	local unit = manager:AddUnit(model .. "_dummy", model, "_" .. model, "UnitAI")
	if not unit then
		return nil
	end
	local mesh, mainBone, pelvis = FigureNames(unit, model)
	local geometry = FindGeomObject(mesh)
	if geometry then
		geometry:SetMaterial(material, 0)
	end
	local kid = string.sub(model, 1, #"Unit_child") == "Unit_child"
	local pedestrian = {
		unit = unit, name = unit:GetName(), mesh = mesh, mainBone = mainBone, pelvis = pelvis,
		speed = 1.0, model = model, state = US_INACTIVE, number = #Pedestrians + 1, kid = kid,
		talk = {busy = true, requested = false, partner = nil, stopTime = 0, lastTime = 0, lastPartner = nil},
	}
	unit:SetVariable("Group", kid and "kid" or "adult")
	unit:SetVariable("pelvisName", pelvis)
	table.insert(Pedestrians, pedestrian)
	PedestrianOf[pedestrian.name] = pedestrian
	return pedestrian
end

function CreatePedestrians(manager)
	for _, group in ipairs(PedestrianGroups) do
		local candidates = {}
		while #candidates < group.count do
			for _, model in ipairs(group.models) do
				table.insert(candidates, {model, model .. "_01"})
			end
		end
		local order = {}
		for i = 1, #candidates do
			order[i] = i
		end
		order = Shuffled(order)
		for i = 1, group.count do
			local candidate = candidates[order[i]]
			AddPedestrian(manager, candidate[1], candidate[2])
		end
	end
	for _, pedestrian in ipairs(Pedestrians) do
		local unit = pedestrian.unit
		PrepareFigure(pedestrian.mesh)
		unit:SetRadius(unit:GetRadius() * 0.8)
		unit:AddSkeletalAnimations(pedestrian.kid and KidAnimations or AdultAnimations, pedestrian.mainBone, pedestrian.mesh)
		SetPedestrianSpeeds(pedestrian)
	end
end

-- Some pedestrians start at points of interest: each zone in turn takes as many as it has
-- points and room for, from the end of a shuffled list.
function PlacePedestriansAtPointsOfInterest()
	local free = Shuffled(Pedestrians)
	for _, zone in ipairs(Zones) do
		local count = math.min(#free, #zone.pois, zone.maximum)
		for i = 1, count do
			local pedestrian = table.remove(free)
			local point = zone.pois[i]
			point.occupied = true
			point.occupant = pedestrian
			pedestrian.startPoint = point
			pedestrian.heldPoint = point
			pedestrian.lastPoint = point
			pedestrian.zone = zone
			zone.count = zone.count + 1
		end
	end
end

function UnitManager:Init()
	InitZones()
	CreatePedestrians(self)
	PlacePedestriansAtPointsOfInterest()
	CreateStaticUnits(self)
end

---------------------------------------------------------------------------------------------
-- The walking pedestrians.
---------------------------------------------------------------------------------------------

function StartMoveAnimation(unit)
	unit:StartUnblockedAnimationBlending(unit:GetVariable("MoveAnimation") or "Walk", -1, BlendedAnimationTime, true, false)
end

function StartStanding(unit)
	unit:StartUnblockedAnimationBlending("Stand", -1, BlendedAnimationTime, true, false)
end

-- Out of sight, ready to appear; busy until it has walked out of a door.
function HidePedestrian(unit, pedestrian)
	unit:SetGetPositionFromSurface(false)
	unit:ForceSetPosition(1000 + 3 * pedestrian.number, 0, -100)
	pedestrian.state = US_INACTIVE
	pedestrian.talk.busy = true
end

-- Out of a free door of a zone with room; a second's rest when there is none.
function AppearFromDoor(unit, pedestrian)
	unit:Wait(math.random(1, 5))
	local zone, door = ChooseOrigin(Proxy:GetTime())
	if not zone then
		unit:Wait(1)
		return
	end
	zone.count = zone.count + 1
	pedestrian.zone = zone
	OccupyDoor(door, pedestrian)
	pedestrian.door = door
	local inside, outside = door.inDummy:GetPosition(), door.outDummy:GetPosition()
	unit:SetGetPositionFromSurface(false)
	unit:ForceSetPosition(inside[1], inside[2], inside[3])
	unit:TurnToPositionAtOnce(outside[1], outside[2], outside[3])
	PlayObjectAnimation(unit, door.mesh, "Open")
	StartMoveAnimation(unit)
	unit:WalkStraightTo(outside)
	unit:SetGetPositionFromSurface(true)
	door.mesh:StartUnblockedAnimation("Close", 1, true, false)
	pedestrian.state = US_WAITING
	pedestrian.talk.busy = false
end

-- In through the door from its outer dummy. False when the door stays shut.
function GoInThroughDoor(unit, pedestrian, door)
	pedestrian.talk.busy = true
	local inside = door.inDummy:GetPosition()
	if not door.automatic then
		unit:FacePosition(inside)
		if door.public then
			if door.needsOpening then
				PlayObjectAnimation(unit, door.mesh, "Open")
			end
			unit:Wait(1)
		else
			if math.random(0, 100) < 50 then
				PlayAnimationsTogether(unit, {{unit, "Open"}, {door.mesh, "Open"}})
			else
				for _ = 1, math.random(1, 3) do
					unit:PlayAnimation("Knock", true)
					unit:Wait(math.random(3, 5))
				end
				if math.random(0, 100) < 50 then
					pedestrian.talk.busy = false
					return false
				end
				PlayObjectAnimation(unit, door.mesh, "Open")
			end
			unit:Wait(1)
		end
	end
	unit:SetGetPositionFromSurface(false)
	StartMoveAnimation(unit)
	unit:WalkStraightTo(inside)
	if not door.automatic then
		door.mesh:StartUnblockedAnimation("Close", 1, true, false)
	end
	return true
end

-- Over the crossing when the crosswalk's signal (its out-dummy shown) lets it go.
function CrossRoad(unit, pedestrian, portal)
	pedestrian.talk.busy = true
	local outside = portal.outDummy:GetPosition()
	unit:SetGetPositionFromSurface(false)
	unit:FacePosition(outside)
	portal.inDummy:SetVisible(true)
	Proxy:SendMessage("Crosswalk occupied: " .. portal.inName)
	local waited = false
	while not portal.outDummy:IsVisible() do
		if not waited then
			StartStanding(unit)
			waited = true
		end
		Continue(unit)
	end
	if waited then
		unit:Wait(math.random(0, 1) == 0 and 0.5 or 1.5)
	end
	portal.inDummy:SetVisible(false)
	portal.occupied = false
	portal.occupant = nil
	StartMoveAnimation(unit)
	unit:WalkStraightTo(outside)
	unit:SetGetPositionFromSurface(true)
	Proxy:SendMessage("Crosswalk released: " .. portal.inName)
	pedestrian.talk.busy = false
end

-- The kind of the next target: 1 a door, 2 a point of interest, 3 a crossing; after a
-- crossing no other until a door was chosen.
function ChooseTargetKind(pedestrian)
	local kind = pedestrian.crossed and math.random(1, 2) or math.random(1, 3)
	if kind == 1 then
		pedestrian.crossed = false
	elseif kind == 3 then
		pedestrian.crossed = true
	end
	return kind
end

-- The chosen target, occupied, with its kind; nil when none is free.
function ChooseTarget(pedestrian, now)
	local zone = pedestrian.zone
	local kind = ChooseTargetKind(pedestrian)
	local target
	if kind == 1 then
		target = FindFreeDoor(zone, now)
	elseif kind == 2 then
		target = FindFreePointOfInterest(zone, pedestrian.lastPoint)
	else
		target = FindFreePortal(zone)
	end
	if target then
		target.occupied = true
		target.occupant = pedestrian
	end
	return target, kind
end

function VisitDoor(unit, pedestrian, door)
	local inside = GoInThroughDoor(unit, pedestrian, door)
	ReleaseDoor(door, Proxy:GetTime())
	if not inside then
		return
	end
	StartStanding(unit)
	unit:Wait(1)
	pedestrian.zone.count = pedestrian.zone.count - 1
	HidePedestrian(unit, pedestrian)
end

function VisitPointOfInterest(unit, pedestrian, point)
	if pedestrian.kid then
		unit:StartUnblockedAnimationBlending("Stand", 1, BlendedAnimationTime, true, false)
	elseif math.random(0, 100) < 50 then
		unit:StartUnblockedAnimationBlending("Look1", 1, BlendedAnimationTime, true, false)
	else
		unit:StartUnblockedAnimationBlending("Look2", 1, BlendedAnimationTime, true, false)
	end
	unit:Wait(math.random(POITimeMin, POITimeMax))
	point.occupied = false
	point.occupant = nil
	pedestrian.lastPoint = point
end

function VisitPortal(unit, pedestrian, portal)
	pedestrian.zone.count = pedestrian.zone.count - 1
	CrossRoad(unit, pedestrian, portal)
	local target = ZonesByName[portal.target]
	if not target then
		HidePedestrian(unit, pedestrian)
		return
	end
	target.count = target.count + 1
	pedestrian.zone = target
end

-- Where it goes next, once it stands in a zone.
function GoSomewhere(unit, pedestrian)
	local target, kind = ChooseTarget(pedestrian, Proxy:GetTime())
	if not target then
		if not pedestrian.standing then
			unit:StartUnblockedAnimationBlending("Stand", 1, BlendedAnimationTime, true, false)
			pedestrian.standing = true
		end
		return
	end
	pedestrian.standing = false
	if pedestrian.door then
		ReleaseDoor(pedestrian.door, Proxy:GetTime())
		pedestrian.door = nil
	end
	if pedestrian.heldPoint then
		pedestrian.heldPoint.occupied = false
		pedestrian.heldPoint.occupant = nil
		pedestrian.heldPoint = nil
	end
	StartMoveAnimation(unit)
	local goal = kind == 1 and target.outDummy or kind == 2 and target.object or target.inDummy
	if not unit:WalkTo(goal:GetPosition()) then
		-- No path reaches it: it stays free for others, and the pedestrian chooses again.
		target.occupied = false
		target.occupant = nil
		StartStanding(unit)
		unit:Wait(1)
		return
	end
	if kind == 1 then
		VisitDoor(unit, pedestrian, target)
	elseif kind == 2 then
		VisitPointOfInterest(unit, pedestrian, target)
	else
		VisitPortal(unit, pedestrian, target)
	end
end

function Unit:UnitAI()
	local pedestrian = PedestrianOf[self:GetName()]
	if not pedestrian then
		return
	end
	self:SetRotationSpeed(180)
	self:SetZPosChangeSpeed(1.3)
	pedestrian.talk.lastTime = Proxy:GetTime()
	AddEvent(self, WantsToTalk, Converse)
	HidePedestrian(self, pedestrian)
	while true do
		if pedestrian.startPoint then
			local position = pedestrian.startPoint.object:GetPosition()
			self:SetGetPositionFromSurface(true)
			self:ForceSetPosition(position[1], position[2], position[3])
			pedestrian.startPoint = nil
			pedestrian.state = US_WAITING
		end
		if pedestrian.state == US_INACTIVE then
			AppearFromDoor(self, pedestrian)
		elseif pedestrian.state == US_WAITING then
			GoSomewhere(self, pedestrian)
		end
		Continue(self)
	end
end

---------------------------------------------------------------------------------------------
-- Conversations.
---------------------------------------------------------------------------------------------

function WantsToTalk(unit)
	local pedestrian = PedestrianOf[unit:GetName()]
	return pedestrian ~= nil and not pedestrian.talk.busy
end

-- Whether the two may start a conversation now.
function CanTalk(pedestrian, other, now)
	if not other or other == pedestrian or other == pedestrian.talk.lastPartner then
		return false
	end
	local mine, theirs = pedestrian.talk, other.talk
	if theirs.busy or theirs.requested then
		return false
	end
	if now - mine.lastTime < PeopleSeekNewTalkTime or now - theirs.lastTime < PeopleSeekNewTalkTime then
		return false
	end
	if pedestrian.kid or other.kid or pedestrian.model == other.model then
		return false
	end
	local unit, partner = pedestrian.unit, other.unit
	return unit:IsInFOV(partner) and partner:IsInFOV(unit) and unit:GetDistanceToUnit(partner) <= PeopleTalkDistance
end

function Talk(unit, pedestrian)
	local talk = pedestrian.talk
	local partner = talk.partner
	talk.busy = true
	talk.requested = false
	if partner then
		unit:FaceUnit(partner.unit)
	end
	while Proxy:GetTime() < talk.stopTime do
		unit:StartUnblockedAnimationBlending(TalkAnimations[math.random(1, #TalkAnimations)], -1, BlendedAnimationTime, true, false)
		unit:Wait(math.random(PeopleTalkAnimationLengthMin, PeopleTalkAnimationLengthMax))
	end
	StartMoveAnimation(unit)
	talk.lastTime = Proxy:GetTime()
	talk.lastPartner = partner
	talk.partner = nil
	talk.busy = false
end

-- Asked, it talks; otherwise it asks its nearest unit when the two may talk.
function Converse(unit)
	local pedestrian = PedestrianOf[unit:GetName()]
	local talk = pedestrian.talk
	if talk.requested then
		Talk(unit, pedestrian)
		return
	end
	local nearest = unit:GetNearestUnit()
	local other = nearest and PedestrianOf[nearest:GetName()]
	local now = Proxy:GetTime()
	if not CanTalk(pedestrian, other, now) then
		return
	end
	talk.stopTime = now + math.random(PeopleTalkTimeMin, PeopleTalkTimeMax)
	talk.partner = other
	other.talk.stopTime = talk.stopTime
	other.talk.partner = pedestrian
	other.talk.requested = true
	Talk(unit, pedestrian)
end

---------------------------------------------------------------------------------------------
-- Static units: figures that only play their animations at dummies (the drivers in the cars).
---------------------------------------------------------------------------------------------

function StaticGroup(group)
	if not StaticGroups[group] then
		StaticGroups[group] = {units = {}, required = {}, optional = {}, current = {}, probability = 50}
	end
	return StaticGroups[group]
end

function UnitManager:AddStaticDummy(group, dummyName, required)
	local dummy = FindObject(dummyName)
	if not dummy then
		return
	end
	local list = StaticGroup(group)[required and "required" or "optional"]
	table.insert(list, dummy)
end

function ParkStaticUnit(unit)
	unit:SetGetPositionFromSurface(false)
	unit:ForceSetPosition(StaticParking[1], StaticParking[2], StaticParking[3])
end

function UnitManager:AddStaticUnit(group, model, material, frames, noShadow)
	local unit = self:AddUnit(model .. "_dummy", model, "_" .. model, "StaticAI")
	if not unit then
		return nil
	end
	unit:SetVariable("isStatic", "true")
	if noShadow then
		unit:SetVariable("noShadow", "true")
	end
	local mesh, mainBone, _, suffix = FigureNames(unit, model)
	local geometry = FindGeomObject(mesh)
	if geometry then
		geometry:SetMaterial(material, 0)
	end
	PrepareFigure(mesh)
	ParkStaticUnit(unit)
	for i, range in ipairs(frames) do
		unit:AddSkeletalAnimation("Animation" .. i, mainBone, mesh, range[1], range[2])
	end
	local umbrella = FindGeomObject(model .. "_umbrella" .. suffix)
	if umbrella then
		umbrella:SetVisible(false)
	end
	local root = MainScene:GetObject(unit:GetRootDummyName())
	StaticUnitOf[unit:GetName()] = {unit = unit, root = root, animations = #frames}
	table.insert(StaticGroup(group).units, StaticUnitOf[unit:GetName()])
	return unit
end

function CreateStaticUnits(manager)
	for _, seat in ipairs(DriverSeats) do
		StaticGroup(seat.group)
		local names = {}
		local count = MainScene:FillTableWithObjectNames(names, seat.pattern) or 0
		for i = 1, count do
			manager:AddStaticDummy(seat.group, names[i], true)
		end
	end
	for _ = 1, DriverPasses do
		for _, model in ipairs(DriverModels) do
			for _, seat in ipairs(DriverSeats) do
				for _ = 1, seat.copies do
					manager:AddStaticUnit(seat.group, model, model .. "_01", DriverFrames, true)
				end
			end
		end
	end
end

function Unit:StaticAI()
	local static = StaticUnitOf[self:GetName()]
	while true do
		if static and static.animations > 0 then
			self:PlayAnimation("Animation" .. math.random(1, static.animations), true)
		end
		self:Wait(1)
	end
end

function AttachStaticUnit(group, static, dummy)
	static.root:SetMatrixFromObjectAbs(dummy)
	dummy:Link(static.root)
	table.insert(group.current, {static = static, dummy = dummy})
end

-- Every camera change seats the drivers anew: all required seats while drivers remain, then
-- each optional seat with the group's probability.
function DistributeStaticUnits()
	for _, group in pairs(StaticGroups) do
		for _, seated in ipairs(group.current) do
			seated.dummy:Unlink(seated.static.root)
			ParkStaticUnit(seated.static.unit)
		end
		group.current = {}
		local units = Shuffled(group.units)
		local taken = 0
		for _, dummy in ipairs(Shuffled(group.required)) do
			if taken == #units then
				break
			end
			taken = taken + 1
			AttachStaticUnit(group, units[taken], dummy)
		end
		for _, dummy in ipairs(Shuffled(group.optional)) do
			if taken == #units then
				break
			end
			if math.random(0, 99) < group.probability then
				taken = taken + 1
				AttachStaticUnit(group, units[taken], dummy)
			end
		end
	end
end

---------------------------------------------------------------------------------------------
-- The engine's calls.
---------------------------------------------------------------------------------------------

function lua_Proxy:Init()
	MainScene = self:GetScene()
	MainScene:GetObject("UnitMatrixObject")
end

function lua_Proxy:Render()
end

function lua_Proxy:CameraChanged()
	DistributeStaticUnits()
end
