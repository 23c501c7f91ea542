-- A small demonstration data set: three stores, their factories, the ship
-- terms and the item-to-factory settings.
INSERT INTO Store (StoreID, StoreName, CompNo, Addr, TEL, FileDate) VALUES
  ('001', N'台北總店', 'ZS001', N'台北市中山區南京東路1號', '02-25000001', getdate()),
  ('012', N'新竹門市', 'ZS012', N'新竹市東區光復路12號', '03-5000012', getdate()),
  ('020', N'台中門市', '', N'台中市西區公益路20號', '04-23000020', getdate());

INSERT INTO xxCode (CodeType, Code, Dscp, SortNo, FileDate) VALUES
  ('Factory', 'F1', '001', 1, getdate()),
  ('Factory', 'F2', '012', 2, getdate()),
  ('Factory', 'F3', '020', 3, getdate()),
  ('SHIPTERM', '1', N'自取', 1, getdate()),
  ('SHIPTERM', '2', N'外送', 2, getdate()),
  ('SHIPTERM', '3', N'宅配', 3, getdate());

INSERT INTO ProdFSet (StoreID, ItemName, TypeNO, FactoryID, FileDate) VALUES
  ('012', N'鮮奶油蛋糕', 1, 'F1', getdate()),
  ('012', N'芋泥蛋糕', 1, 'F0', getdate()),
  ('020', N'鮮奶油蛋糕', 1, 'F0', getdate()),
  ('020', N'綠豆椪', 2, 'F1', getdate());

INSERT INTO MenuType (TypeNo, TypeName, SortNo, FileDate) VALUES
  (1, N'蛋糕', 1, getdate()),
  (2, N'喜餅', 2, getdate());

INSERT INTO MenuItem (TypeNo, ItemCode, ItemName, Price, KPType, ItemType, FileDate) VALUES
  (1, 'C001', N'鮮奶油蛋糕', 450, 'K1', '1', getdate()),
  (1, 'C002', N'芋泥蛋糕', 520, 'K1', '1', getdate()),
  (2, 'W001', N'綠豆椪', 60, 'K2', '2', getdate());
